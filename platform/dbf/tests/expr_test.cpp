/*
 * These tests cover the dBase-style expression engine. Text is compiled against a resolver of
 * names, and the result can then be evaluated repeatedly. sampleNames supplies one value of each
 * type, eval compiles and evaluates a single text, and runCases compares numbers within a
 * tolerance and everything else exactly. Errors are split between compile time (syntax with a
 * column, unknown names, static type mismatches, size limits) and run time, where a bad value
 * gives nil. UntypedResolver supplies sources whose type is known only at evaluation, to show
 * run-time checks and lazy operands.
 */
#include "dbf/expr.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dbf/collation.h"

namespace zentor::dbf {
namespace {

Date ymd(int y, int m, int d) { return Date::fromYmd(y, m, d); }

// The alias-qualified names are stored with a dot, as "ART.TXT" and "KND.KNDNR". LEER holds the
// blank date Date().
MapResolver sampleNames() {
  MapResolver r;
  r.set("N", 42);
  r.set("NEG", -5);
  r.set("PREIS", 12.345);
  r.set("C", "Hallo ");
  r.set("NAME", "Müller");
  r.set("D", ymd(2025, 3, 3));
  r.set("LEER", Date());
  r.set("L", Value::logical(true));
  r.set("ART.TXT", "Schraube M6");
  r.set("KND.KNDNR", 4711);
  return r;
}

// Each call builds a fresh resolver, so no case sees another's changes. A failed compile records a
// failure and returns nil, which runCases then reports with its type.
Value eval(std::string_view text) {
  MapResolver r = sampleNames();
  auto e = Expression::compile(text, r);
  EXPECT_TRUE(e.ok()) << text << ": " << e.status().toString();
  return e.ok() ? e->evaluate() : Value();
}

struct Case {
  const char* text;
  Value expected;
};

// Numbers are compared within 1e-9 only when both sides are numeric; any type mismatch falls
// through to exact equality, whose message shows the type letter.
void runCases(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    const Value v = eval(c.text);
    if (c.expected.isNumeric() && v.isNumeric()) {
      EXPECT_NEAR(v.number(), c.expected.number(), 1e-9) << c.text;
    } else {
      EXPECT_EQ(v, c.expected) << c.text << " gave type " << typeLetter(v.type()) << " '" << v.text() << "'";
    }
  }
}

Value T() { return Value::logical(true); }
Value F() { return Value::logical(false); }

// The row ".T. .OR. .T. .AND. .F." tells the two precedences apart. Evaluating .AND. first gives
// .T. .OR. .F., which is .T.; evaluating .OR. first would give .T. .AND. .F., which is .F.
// Likewise "12 / 4 / 3" is 1 only with left association; right association would give 9.
TEST(ExprTest, LiteralsAndPrecedence) {
  runCases({
      {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},
      {"-2 * 3 + 10", 4},
      {"10 - 4 - 3", 3},
      {"2 * -3", -6},
      {"--4", 4},
      {"7 % 3 + 1", 2},
      {"12 / 4 / 3", 1},
      {"1.5 + .5", 2},
      {"'a' + \"b\"", "ab"},
      {".T.", T()},
      {".y. .AND. .N.", F()},
      {".F. .OR. .T. .AND. .F.", F()},  // .AND. binds tighter than .OR.
      {".T. .OR. .T. .AND. .F.", T()},
      {".NOT. .F. .AND. .F.", F()},  // .NOT. applies to .F. only
      {"!.T. .OR. .T.", T()},
      {".NOT. 1 = 2", T()},  // comparisons bind tighter than .NOT.
      {"1 + 1 = 2 .AND. 'a' < 'b'", T()},
      {"N=42.and.L", T()},  // dotted operators need no blanks
      {"5 / 0", 0},         // division by zero gives 0
      {"5 % 0", 0},
      {"1 <> 2", T()},
      {"1 # 1", F()},
      {"1 != 1", F()},
      {"3 >= 3 .AND. 3 <= 3 .AND. 2 < 3 .AND. 3 > 2", T()},
  });
}

// Names match regardless of case, and both "." and "->" select an alias, blanks allowed. "TXT"
// alone fails because only "ART.TXT" exists, so an alias is not added implicitly.
TEST(ExprTest, NamesBindCaseInsensitivelyWithAliases) {
  runCases({
      {"n + 1", 43},
      {"Art.Txt", "Schraube M6"},
      {"ART->TXT", "Schraube M6"},
      {"art -> txt", "Schraube M6"},
      {"Knd.KndNr", 4711},
      {"str(KND->KNDNR,5)", " 4711"},
  });
  MapResolver r = sampleNames();
  for (const char* unknown : {"XYZ", "TXT", "KND.TXT", "FOO->N", "N + Y"}) {
    auto e = Expression::compile(unknown, r);
    ASSERT_FALSE(e.ok()) << unknown;
    EXPECT_TRUE(e.status().isNotFound()) << e.status().toString();
    EXPECT_NE(e.status().message().find("unknown name"), std::string::npos) << e.status().message();
  }
}

// Compiling binds names, not values, so later set() calls reach the next evaluate. "Summe"
// replaces SUMME regardless of case: 21.5 * 2 = 43, shown as "    43" in width 6.
TEST(ExprTest, ValuesChangeAfterCompile) {
  MapResolver r;
  r.set("SUMME", 10);
  r.set("KUNDE", "Meier");
  auto e = Expression::compile("str(summe * 2, 6) + upper(kunde)", r);
  ASSERT_TRUE(e.ok()) << e.status().toString();
  EXPECT_EQ(e->evaluate(), Value("    20MEIER"));
  r.set("Summe", 21.5);
  r.set("KUNDE", "Öztürk");
  EXPECT_EQ(e->evaluate(), Value("    43ÖZTÜRK"));
  // Another type than at compile time is a run-time type error: nil, never a crash.
  r.set("SUMME", "x");
  EXPECT_TRUE(e->evaluate().isNil());
}

// The default width is 10, and width 0 acts as that default. A value too wide fills the width with
// asterisks. Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3, and -0.4 shows as 0
// with no sign. NaN also gives asterisks.
TEST(ExprTest, StrFormats) {
  runCases({
      {"str(42)", "        42"},
      {"str(42,5)", "   42"},
      {"str(-5,4)", "  -5"},
      {"str(123456,5)", "*****"},
      {"str(-1234,4)", "****"},
      {"str(2.5,3)", "  3"},
      {"str(-2.5,3)", " -3"},
      {"str(-0.4,3)", "  0"},
      {"str(12.345,8,2)", "   12.35"},
      {"str(1.005,6,2)", "  1.01"},  // the decimal value rounds half up, not its binary neighbour
      {"str(0.5,5,2)", " 0.50"},
      {"str(99.999,5,2)", "*****"},
      {"str(42,0)", "        42"},
  });
  EXPECT_EQ(dbaseStr(42, 5), "   42");
  EXPECT_EQ(dbaseStr(-3.14159, 8, 3), "  -3.142");
  EXPECT_EQ(dbaseStr(1e300, 5), "*****");
  EXPECT_EQ(dbaseStr(std::nan(""), 3), "***");
}

// Lengths and positions count characters: "Müller" has length 6 although ü takes two UTF-8 bytes.
// A substr start of 0 acts as 1, and a negative start counts from the end. The - operator moves
// the left side's trailing blanks to the end. Text is capped at 65535 characters. chr and asc use
// cp850 codes. val stops at the first character that is not part of a number, and a comma is not a
// decimal point.
TEST(ExprTest, TextFunctionsCountCharacters) {
  runCases({
      {"left(NAME,2)", "Mü"},
      {"left(NAME,20)", "Müller"},
      {"left(NAME,-1)", ""},
      {"right(NAME,5)", "üller"},
      {"right(NAME,0)", ""},
      {"right('ab',5)", "ab"},
      {"substr(NAME,2,3)", "üll"},
      {"substr(NAME,2)", "üller"},
      {"substr(NAME,0,2)", "Mü"},
      {"substr(NAME,-2)", "er"},
      {"substr(NAME,7)", ""},
      {"substr(NAME,99,2)", ""},
      {"substr(NAME,5,10)", "er"},
      {"substr(NAME,2,-1)", ""},
      {"len(NAME)", 6},
      {"len('')", 0},
      {"len(C)", 6},
      {"trim(C) + '|'", "Hallo|"},
      {"rtrim('  a  ') + '|'", "  a|"},
      {"ltrim('  a  ') + '|'", "a  |"},
      {"alltrim('  a b  ') + '|'", "a b|"},
      {"alltrim('   ')", ""},
      {"C - 'x'", "Hallox "},
      {"'ab  ' - 'cd  '", "abcd    "},
      {"space(3) + '|'", "   |"},
      {"space(-1)", ""},
      {"padl('äb',4)", "  äb"},
      {"padr('äb',4,'*')", "äb**"},
      {"padc('äb',5,'-')", "-äb--"},
      {"padl('abcdef',3)", "abc"},
      {"at('l',NAME)", 3},
      {"at('x',NAME)", 0},
      {"at('',NAME)", 0},
      {"at('er','Müller')", 5},
      {"replicate('äb',3)", "äbäbäb"},
      {"replicate('x',-2)", ""},
      {"len(replicate('x',1000000))", 65535},
      {"stuff('Müller',2,1,'ue')", "Mueller"},
      {"stuff('abc',10,0,'d')", "abcd"},
      {"stuff('abc',2,0,'X')", "aXbc"},
      {"stuff('abcdef',3,99,'')", "ab"},
      {"chr(65) + chr(142) + chr(225)", "AÄß"},
      {"asc('A')", 65},
      {"asc('Ä')", 142},
      {"asc('')", 0},
      {"val('  12.5abc')", 12.5},
      {"val('12,5')", 12},
      {"val('-3')", -3},
      {"val('abc')", 0},
  });
}

TEST(ExprTest, NationalCasing) {
  runCases({
      {"upper('straße')", "STRAßE"},
      {"upper('äöü é')", "ÄÖÜ é"},
      {"lower('ÄÖÜ É STRASSE')", "äöü É strasse"},
      {"upper(NAME)", "MÜLLER"},
  });
}

// Subtracting two dates gives days: 3 Mar 2025 minus 1 Jan 2025 is 31 + 28 + 2 = 61. Blank dates
// format as blanks, stay blank under arithmetic, and give 0 as a difference. Two-digit years 29
// and below land in the 2000s and 30 and above in the 1900s. An impossible or incomplete date
// gives a blank date.
TEST(ExprTest, DatesAndDateArithmetic) {
  runCases({
      {"dtos(D)", "20250303"},
      {"dtos(LEER)", "        "},
      {"dtoc(D)", "03.03.2025"},
      {"dtoc(LEER)", "  .  .    "},
      {"D + 30", ymd(2025, 4, 2)},
      {"30 + D", ymd(2025, 4, 2)},
      {"D - 3", ymd(2025, 2, 28)},
      {"D - ctod('01.01.2025')", 61},
      {"D - LEER", 0},
      {"LEER + 1", Date()},
      {"year(D) * 10000 + month(D) * 100 + day(D)", 20250303},
      {"year(LEER)", 0},
      {"ctod('3.3.25')", ymd(2025, 3, 3)},
      {"ctod('01.02.2029')", ymd(2029, 2, 1)},
      {"ctod('1.1.29')", ymd(2029, 1, 1)},
      {"ctod('1.1.30')", ymd(1930, 1, 1)},
      {"ctod('31.12.99')", ymd(1999, 12, 31)},
      {"ctod('31.02.2025')", Date()},
      {"ctod('  .  .    ')", Date()},
      {"ctod('')", Date()},
      {"ctod('1.1')", Date()},
      {"ctod('x.1.2025')", Date()},
      {"D > ctod('28.02.2025') .AND. D = ctod('03.03.2025')", T()},
      {"max(D, D + 1) - min(D, D - 1)", 2},
      {"empty(LEER) .AND. .NOT. empty(D)", T()},
      {"dtos(date()) = dtos(date())", T()},
  });
  // With the window starting at 1950, the year 49 maps to 2049.
  MapResolver r;
  ExprSettings s;
  s.centuryWindowStart = 1950;
  auto e = Expression::compile("ctod('1.1.49')", r, s);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->evaluate(), Value(ymd(2049, 1, 1)));
}

// Rounding takes halves away from zero, and negative places round to tens or hundreds, so (1234.5,
// -2) gives 1200. int() truncates toward zero. In a picture, 9 is a digit place, a comma is
// dropped where no digit precedes it, @E swaps the separators, @Z blanks a zero, ! upper-cases a
// character, and other characters are copied.
TEST(ExprTest, NumericFunctions) {
  runCases({
      {"round(2.345,2)", 2.35},
      {"round(-2.5,0)", -3},
      {"round(1234.5,-2)", 1200},
      {"int(-3.7)", -3},
      {"int(3.7)", 3},
      {"abs(NEG)", 5},
      {"max(1,2) + min(1,2)", 3},
      {"iif(N > 40, 'gross', 'klein')", "gross"},
      {"iif(.F., 1, 'x')", "x"},
      {"iif(.T., 5 / 0, 1)", 0},
      {"empty(0) .AND. empty('  ') .AND. empty(.F.) .AND. .NOT. empty(N)", T()},
      {"transform(0, '@Z 999')", "   "},
      {"transform(42, '999')", " 42"},
      {"transform(-42, '999')", "-42"},
      {"transform(-420, '999')", "***"},
      {"transform(3.14159, '99.99')", " 3.14"},
      {"transform(0.5, '99.99')", " 0.50"},
      {"transform(1234.5, '9,999.99')", "1,234.50"},
      {"transform(1234.5, '@E 9,999.99')", "1.234,50"},
      {"transform(12, '9,999')", "   12"},
      {"transform('abc', '!!!')", "ABC"},
      {"transform('abcd', '!-9')", "A-b"},
      {"transform('abc', '@!')", "ABC"},
      {"transform(D, '')", "03.03.2025"},
      {"transform(L, '')", "T"},
  });
}

// type() compiles its text argument. An unknown name yields "U", and a syntax error yields "UE".
TEST(ExprTest, TypeOfExpressionText) {
  runCases({
      {"type('N')", "N"},
      {"type('C + \"x\"')", "C"},
      {"type('D')", "D"},
      {"type('L')", "L"},
      {"type('NIRGENDS')", "U"},
      {"type('1 +')", "UE"},
  });
}

// A plain = compares only over the right side's length, so 'ABC' = '' is true, while == needs
// exact equality including trailing blanks. The ordering operators use the German collation, so
// all capitals come before small letters. $ is a case-sensitive substring test, and an empty
// needle gives false.
TEST(ExprTest, TextComparisonsFollowDbaseAndTheGermanOrder) {
  runCases({
      {"'ABC' = 'AB'", T()},
      {"'AB' = 'ABC'", F()},
      {"'ABC' = ''", T()},
      {"'' = 'A'", F()},
      {"'AB ' = 'AB'", T()},
      {"'AB' = 'AB '", F()},
      {"'AB ' == 'AB'", F()},
      {"'AB' == 'AB'", T()},
      {"'ABC' != 'AB'", F()},
      {"'ABC' <> 'ABD'", T()},
      {"'MAUS' <= 'M'", T()},  // over the length of the right side, as dBase with SET EXACT OFF
      {"'MAUS' > 'M'", F()},
      {"'M' < 'MAUS'", T()},
      {"'Ärger' < 'Bach'", T()},
      {"'Ärger' > 'Azur'", T()},
      {"'Öl' < 'Pech'", T()},
      {"'Öl' > 'Ozon'", T()},
      {"'Über' < 'Vogel'", T()},
      {"'Zebra' < 'apfel'", T()},  // capitals come before all small letters
      {"'ärger' < 'bach'", T()},
      {"'maß' > 'mast'", T()},  // ß sorts between s and t
      {"'maß' < 'mat'", T()},
      {"'maß' > 'mas'", T()},
      {"'ABC' $ 'XXABCXX'", T()},
      {"'abc' $ 'XXABCXX'", F()},
      {"'' $ 'abc'", F()},
      {"upper(Art.Txt) <= 'M'", F()},
      {"upper(Art.Txt) >= 'M'", T()},
  });
}

// Four-letter prefixes of a function name are accepted; the three-letter prefix UPP and the longer
// UPPERX are not found.
TEST(ExprTest, FunctionNamesAreCaseInsensitiveAndMayBeAbbreviated) {
  runCases({
      {"UPPE('a')", "A"},
      {"Upper('a')", "A"},
      {"SUBS('abc',2,1)", "b"},
      {"TRAN(42,'999')", " 42"},
      {"REPL('-',3)", "---"},
      {"ALLT(' x ')", "x"},
      {"Str(7,2)", " 7"},
  });
  MapResolver r = sampleNames();
  for (const char* bad : {"UPP('a')", "UPPERX('a')", "FOO(1)"}) {
    auto e = Expression::compile(bad, r);
    ASSERT_FALSE(e.ok()) << bad;
    EXPECT_TRUE(e.status().isNotFound()) << e.status().toString();
  }
}

// Each message starts with a 1-based column, counted in characters, and contains the whole
// expression. In "'ä' + ?" the ? is the seventh character but the eighth byte.
TEST(ExprTest, SyntaxErrorsNameTheColumn) {
  struct Bad {
    const char* text;
    const char* message;
  } cases[] = {
      {"str(N,5", "syntax error at column 8: expected ')'"},
      {"1 +", "syntax error at column 4: expected an operand"},
      {"(1 + 2", "syntax error at column 7: expected ')'"},
      {"1 2", "syntax error at column 3: expected the end of the expression"},
      {"'abc", "syntax error at column 1: unterminated text literal"},
      {"N ? 2", "syntax error at column 3: unexpected '?'"},
      {"ÄÖ ? 2", "syntax error at column 1: unexpected 'Ä'"},
      {"'ä' + ?", "syntax error at column 7: unexpected '?'"},  // columns count characters
      {"KND->", "syntax error at column 6: expected a field name after '->'"},
      {"upper(,)", "syntax error at column 7: unexpected ','"},
      {"", "syntax error at column 1: expected an operand"},
      {"1 .XOR. 2", "syntax error at column 3: unexpected '.'"},
  };
  MapResolver r = sampleNames();
  for (const auto& c : cases) {
    auto e = Expression::compile(c.text, r);
    ASSERT_FALSE(e.ok()) << c.text;
    EXPECT_EQ(e.status().code(), Status::Code::kSyntax) << c.text;
    EXPECT_EQ(e.status().message().rfind(c.message, 0), 0u) << e.status().message();
    EXPECT_NE(e.status().message().find(c.text), std::string::npos) << e.status().message();
  }
  // Nesting 500 parentheses deep is refused as a syntax error.
  std::string deep(500, '(');
  EXPECT_EQ(Expression::compile(deep + "1" + std::string(500, ')'), r).status().code(), Status::Code::kSyntax);
}

// Each text fails before evaluation, and none of them with a syntax code.
TEST(ExprTest, StaticTypeErrorsFailToCompile) {
  MapResolver r = sampleNames();
  for (const char* bad : {"N + C", "upper(N)", "str(C)", "left(C,'2')", "D + D", "C * 2", ".NOT. N", "N .AND. L",
                          "iif(N, 1, 2)", "'a' = 1", "-C", "substr(C)", "str(1,2,3,4)", "recno()", "type(C)"}) {
    auto e = Expression::compile(bad, r);
    ASSERT_FALSE(e.ok()) << bad;
    EXPECT_NE(e.status().code(), Status::Code::kSyntax) << e.status().toString();
  }
}

TEST(ExprTest, SizeLimitsInsteadOfExhaustion) {
  MapResolver r = sampleNames();
  // A long operator chain nests the tree as deeply as it is long; beyond a sane size it is refused.
  std::string chain = "1";
  // A chain of 2001 terms is refused as "too complex".
  for (int i = 0; i < 2000; ++i) chain += "+1";
  auto e = Expression::compile(chain, r);
  ASSERT_FALSE(e.ok());
  EXPECT_NE(e.status().message().find("too complex"), std::string::npos) << e.status().message();
  // Run-time results that would be too large are capped rather than refused: text at 65535
  // characters, and dates out of range become blank.
  runCases({
      {"len(space(1000000000000))", 65535},
      {"len(str(1, 1000000000))", 65535},
      {"D + 1000000000000", Date()},
      {"ctod('31.12.9999') + 1", Date()},
  });
}

TEST(ExprTest, ResultTypes) {
  MapResolver r = sampleNames();
  struct TypeCase {
    const char* text;
    ValueType type;
  } cases[] = {{"str(N,5)+upper(C)", ValueType::kCharacter},
               {"N * 2", ValueType::kNumeric},
               {"D + 1", ValueType::kDate},
               {"N > 1", ValueType::kLogical},
               {"iif(L, 1, 'a')", ValueType::kNil}};
  // The result type is known after compiling. An iif whose branches differ in type has type kNil.
  for (const auto& c : cases) {
    auto e = Expression::compile(c.text, r);
    ASSERT_TRUE(e.ok()) << c.text;
    EXPECT_EQ(e->resultType(), c.type) << c.text;
  }
}

// A source whose type shows only at evaluation, like a report variable of a foreign engine.
class Untyped : public ValueSource {
 public:
  // The source keeps a pointer, not a copy, so get() returns the current value on every
  // evaluation. kNil tells the compiler the type is unknown. The pointed-to Value must outlive
  // every expression that uses it.
  explicit Untyped(Value* v) : v_(v) {}
  Value get() const override { return *v_; }
  ValueType type() const override { return ValueType::kNil; }

 private:
  Value* v_;
};

class UntypedResolver : public Resolver {
 public:
  Value x;
  // Only an unqualified X or x resolves; any other name returns nullptr, which makes compilation
  // fail.
  std::shared_ptr<const ValueSource> resolve(std::string_view alias, std::string_view name) override {
    if (!alias.empty() || (name != "X" && name != "x")) return nullptr;
    return std::make_shared<Untyped>(&x);
  }
  // recno() is served only without an alias or for KND, always returning the member below; other
  // record functions and aliases fail to compile.
  std::shared_ptr<const ValueSource> recordFunction(std::string_view alias, RecordFunction fn) override {
    if (fn != RecordFunction::kRecno || (!alias.empty() && alias != "KND")) return nullptr;
    return std::make_shared<Untyped>(&recno);
  }
  Value recno = 7;
};

// x + x adds numbers and joins texts. Logical or nil operands give nil, and the next good value
// works again. test() is false when the result is nil. The lazy cases never evaluate x + 1 on a
// logical x.
TEST(ExprTest, SourcesOfUnknownTypeAreCheckedAtEvaluation) {
  UntypedResolver r;
  auto e = Expression::compile("x + x", r);
  ASSERT_TRUE(e.ok()) << e.status().toString();
  EXPECT_EQ(e->resultType(), ValueType::kNil);
  r.x = 2;
  EXPECT_EQ(e->evaluate(), Value(4));
  r.x = "ab";
  EXPECT_EQ(e->evaluate(), Value("abab"));
  r.x = Value::logical(true);
  EXPECT_TRUE(e->evaluate().isNil());
  r.x = Value();
  EXPECT_TRUE(e->evaluate().isNil());
  r.x = 3;
  EXPECT_EQ(e->evaluate(), Value(6));

  auto f = Expression::compile("upper(x) = 'AB' .AND. recno('KND') = 7", r);
  ASSERT_TRUE(f.ok()) << f.status().toString();
  r.x = "ab";
  EXPECT_TRUE(f->test());
  r.x = 1;
  EXPECT_FALSE(f->test());
  EXPECT_TRUE(f->evaluate().isNil());
  // iif() and .AND./.OR. evaluate only the operand they need, so a branch that would fail does not.
  r.x = Value::logical(true);
  for (const char* lazy : {"iif(.T., 1, x + 1) = 1", ".NOT. (.F. .AND. x + 1 > 0)", ".T. .OR. x + 1 > 0"}) {
    auto g = Expression::compile(lazy, r);
    ASSERT_TRUE(g.ok()) << lazy << ": " << g.status().toString();
    EXPECT_EQ(g->evaluate(), Value::logical(true)) << lazy;
  }
  EXPECT_FALSE(Expression::compile("recno('ART')", r).ok());
  EXPECT_FALSE(Expression::compile("deleted()", r).ok());
}

// evaluateText writes into the caller's string. On a non-character result it returns false and
// leaves the string empty. A default-constructed Expression is invalid and evaluates to nil.
TEST(ExprTest, EvaluateTextReusesTheBuffer) {
  MapResolver r = sampleNames();
  auto e = Expression::compile("str(N,8)+str(NEG,4)", r);
  ASSERT_TRUE(e.ok());
  std::string key;
  ASSERT_TRUE(e->evaluateText(key));
  EXPECT_EQ(key, "      42  -5");
  auto n = Expression::compile("N", r);
  ASSERT_TRUE(n.ok());
  EXPECT_FALSE(n->evaluateText(key));
  EXPECT_TRUE(key.empty());
  EXPECT_FALSE(Expression().valid());
  EXPECT_TRUE(Expression().evaluate().isNil());
}

}  // namespace
}  // namespace zentor::dbf
