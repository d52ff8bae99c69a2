#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // The windows under test need a Qt application; the keys go to the X server the test starts.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
