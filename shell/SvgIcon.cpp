#include "shell/SvgIcon.h"

#include <QFileInfo>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

#include "shell/EmbeddedData.h"

namespace {

// The plain SVG icon engine names no sizes, and the X11 window then takes the icon at 128 px as
// well: the largest drawing of the start-up, done before the window can be mapped. Naming the
// sizes, and having them drawn already, keeps the SVG out of the start-up altogether; it also
// spares the start-up the loading of Qt's SVG icon plugin.
class SvgIconEngine final : public QIconEngine {
 public:
  explicit SvgIconEngine(QString path)
      : path_(std::move(path)), name_(QFileInfo(path_).completeBaseName()) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    if (!renderer_) renderer_ = std::make_shared<QSvgRenderer>(path_);
    renderer_->render(painter, rect);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    if (mode == QIcon::Normal) {
      const QImage drawn = DrawnAtBuildTime(name_, size);
      if (!drawn.isNull()) return QPixmap::fromImage(drawn);
    }
    // Not QIconEngine::pixmap(): it draws on a pixmap that it never clears.
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
  }
  QIconEngine* clone() const override { return new SvgIconEngine(*this); }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}};
  }

 private:
  QString path_;
  QString name_;
  std::shared_ptr<QSvgRenderer> renderer_;  // parsed at the first drawing, shared by copies
};

}  // namespace

QIcon SvgIcon(const QString& path) {
  return QIcon(new SvgIconEngine(path));
}
