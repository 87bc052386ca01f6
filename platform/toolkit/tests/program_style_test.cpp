// The program's style must look exactly like the style it stands on: what it copies or fills
// itself is compared pixel for pixel with what the base style draws.
#include "toolkit/program_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <functional>
#include <memory>

#include "support/qt_app.h"

namespace zentor::toolkit {
namespace {

// The image is 8 pixels larger than the option's rect in each direction, because the rects are
// offset from the origin and any painting outside them must be caught too. The transparent fill
// makes untouched pixels equal in both images. Ending the painter before returning flushes all
// drawing into the image.
QImage drawn(const QStyle& style, QStyle::PrimitiveElement element, const QStyleOption& option) {
  QImage image(option.rect.size() + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  style.drawPrimitive(element, &option, &painter, nullptr);
  painter.end();
  return image;
}

// Each case builds its own option through a factory, because the options are different
// QStyleOption subclasses.
struct Case {
  const char* what;
  QStyle::PrimitiveElement element;
  std::function<std::unique_ptr<QStyleOption>()> option;
};

std::unique_ptr<QStyleOption> editPanel(QSize size, QStyle::State state) {
  auto o = std::make_unique<QStyleOptionFrame>();
  // The panel is offset from the origin so that any drawing that ignores the rect's position shows
  // up as a difference.
  o->rect = QRect(QPoint(2, 3), size);
  o->state = state;
  o->lineWidth = 1;
  o->palette = QApplication::palette();
  return o;
}

std::unique_ptr<QStyleOption> rowPanel(QStyle::State state, bool alternate, bool decorationSelected = true) {
  auto o = std::make_unique<QStyleOptionViewItem>();
  o->rect = QRect(1, 1, 90, 18);
  o->state = state;
  o->palette = QApplication::palette();
  o->showDecorationSelected = decorationSelected;
  if (alternate) o->features |= QStyleOptionViewItem::Alternate;
  return o;
}

TEST(ProgramStyle, DrawsWhatFusionDraws) {
  testing::ensureApplication();
  // The application also runs on Fusion, so the palette and any widget-less lookups are the same
  // for both styles being compared.
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  ProgramStyle ours;
  std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
  // These flags describe an enabled control in an active window. The cases add or remove flags
  // from this base.
  const QStyle::State on = QStyle::State_Enabled | QStyle::State_Active;
  const Case cases[] = {
      {"edit", QStyle::PE_PanelLineEdit,
       [&] {
         return editPanel({120, 23}, on | QStyle::State_Sunken);
       }},
      {"edit with focus", QStyle::PE_PanelLineEdit,
       [&] {
         return editPanel({80, 23}, on | QStyle::State_HasFocus);
       }},
      {"read-only edit", QStyle::PE_PanelLineEdit,
       [&] {
         return editPanel({60, 21}, on | QStyle::State_ReadOnly);
       }},
      {"disabled edit", QStyle::PE_PanelLineEdit,
       [&] {
         // Without State_Enabled, the panel is drawn as disabled.
         return editPanel({60, 21}, QStyle::State_Active);
       }},
      {"plain row", QStyle::PE_PanelItemViewRow, [&] { return rowPanel(on, false); }},
      {"selected row", QStyle::PE_PanelItemViewRow, [&] { return rowPanel(on | QStyle::State_Selected, false); }},
      {"alternate row", QStyle::PE_PanelItemViewRow, [&] { return rowPanel(on, true); }},
      {"selected row without its decoration", QStyle::PE_PanelItemViewRow,
       [&] { return rowPanel(on | QStyle::State_Selected, true, false); }},
      {"selected row of an inactive window", QStyle::PE_PanelItemViewRow,
       [&] { return rowPanel(QStyle::State_Enabled | QStyle::State_Selected, false); }},
      {"disabled alternate row", QStyle::PE_PanelItemViewRow, [&] { return rowPanel(QStyle::State_None, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The option is made once and drawn four times, so both styles and both passes see identical
    // input.
    const auto option = c.option();
    // Twice: the second time the edit panels come from the kept pictures.
    EXPECT_EQ(drawn(ours, c.element, *option), drawn(*fusion, c.element, *option));
    EXPECT_EQ(drawn(ours, c.element, *option), drawn(*fusion, c.element, *option));
  }
}

}  // namespace
}  // namespace zentor::toolkit
