// The program's widget style: the platform's own, with the frames of edit fields drawn once per
// size and state and then copied.
//
// Moving through a list refills every field of a form, and the style draws each edit's frame as
// an antialiased rounded outline: on a form of twenty-odd fields that stroking was a sixth of a
// search keystroke. The frames look exactly as the platform style draws them. Under Fusion the
// panel behind each list cell is filled here directly, as Fusion would fill it.
#pragma once

#include <QProxyStyle>

namespace zentor::toolkit {

class ProgramStyle : public QProxyStyle {
  Q_OBJECT
 public:
  // On top of the style the application would use otherwise.
  ProgramStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

 private:
  bool fusionBase_;
};

// Makes ProgramStyle the application's style; the program calls it once after creating the
// application (and so do the benchmarks, which measure what the program does).
void installProgramStyle();

}  // namespace zentor::toolkit
