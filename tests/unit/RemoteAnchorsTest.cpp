// The annotation points of the settings window (RemoteAnchors.h) must sit on the
// buttons of the picture they annotate (remote.svg): each is the centre of the SVG
// group with the same id. Fails when the picture is redrawn and the points are not.
#include <gtest/gtest.h>

#include <QSvgRenderer>
#include <cmath>

#include "shell/resources/RemoteAnchors.h"

TEST(RemoteAnchors, PointsAreTheCentresOfTheButtonsInThePicture) {
  QSvgRenderer picture(QStringLiteral(":/remote.svg"));
  ASSERT_TRUE(picture.isValid());
  EXPECT_EQ(picture.viewBox().size(), RemoteAnchors::kPictureSize);
  for (const auto& anchor : RemoteAnchors::kAll) {
    const QString id = QString::fromLatin1(anchor.svgId.data(), qsizetype(anchor.svgId.size()));
    ASSERT_TRUE(picture.elementExists(id)) << id.toStdString();
    const QPointF centre = picture.boundsOnElement(id).center();
    EXPECT_LE(std::abs(centre.x() - anchor.centre.x()), 0.5) << id.toStdString();
    EXPECT_LE(std::abs(centre.y() - anchor.centre.y()), 0.5) << id.toStdString();
  }
}
