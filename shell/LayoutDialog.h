#pragma once
// The dialog of the user's layouts: a new one from any layout, its name, and for each control what
// it sends. The built-in layouts can be read and copied, not changed. Nothing goes anywhere until
// the user confirms; Escape or Cancel leaves everything as it was.
#include <QDialog>
#include <QLineEdit>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shell/UserLayouts.h"

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QListWidget;
class QPushButton;

// The combination a key press names in the key table's words, modifiers first (CONTROL, SHIFT,
// MENU for Alt, LWIN for Super): "CONTROL+SHIFT+F". None for a key the table has no name for, and
// for a modifier alone (it is taken at its release, see KeyCaptureField). A character that needs
// SHIFT ('+' on a US keyboard) names its key without SHIFT: the keys are typed as the character,
// with whatever the layout in force needs for it.
std::optional<std::string> CapturedKeys(int qtKey, Qt::KeyboardModifiers modifiers);
// The name of a modifier key pressed alone, or none.
std::optional<std::string> ModifierAlone(int qtKey);

// A field that takes the combination pressed in it. Escape alone and Tab alone keep their
// meaning (cancel, the next field), so the dialog can still be left and walked with the keyboard;
// both can be picked from the list.
class KeyCaptureField : public QLineEdit {
  Q_OBJECT

 public:
  explicit KeyCaptureField(QWidget* parent = nullptr);

 signals:
  void Captured(const QString& keys);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  std::optional<std::string> modifierDown_;  // pressed alone so far
};

class LayoutDialog : public QDialog {
  Q_OBJECT

 public:
  // `layouts`: the user's, as the settings file holds them. `twoButtonChoice`: what a copy of the
  // Google Earth layout makes of Two (see AsUserLayout). `current`: the layout to show first,
  // 0 Google Earth, 1 Marble, 2 and on the user's.
  LayoutDialog(std::vector<UserLayout> layouts, int twoButtonChoice, int current,
               QWidget* parent = nullptr);

  // The user's layouts as the dialog has them; after a confirm, what to keep.
  const std::vector<UserLayout>& Layouts() const { return layouts_; }
  // The one selected: 0 Google Earth, 1 Marble, 2 and on the user's.
  int Current() const;
  // Why the layouts cannot be kept as they are, or empty when they can.
  QString Problem() const;
  // What the confirm does with the layouts and the selected one (see Current) before the dialog
  // closes; false keeps the dialog open with everything the user made, for another try.
  using Keep = std::function<bool(std::vector<UserLayout>& layouts, int current)>;
  void SetKeep(Keep keep) { keep_ = std::move(keep); }
  // The OK button: the layouts kept, then the dialog closed.
  void Confirm();

  // Starts a layout from the selected one, named after it.
  void NewFromSelected();
  void DeleteSelected();

  struct ControlRow {
    QLabel* name;
    QComboBox* kind;  // hold, tap, launch, nothing
    KeyCaptureField* keys;
    QComboBox* keyList;  // every key name, to pick one
  };
  QListWidget* LayoutList;  // the built-in ones, then the user's
  QPushButton* NewButton;
  QPushButton* DeleteButton;
  QLineEdit* NameEdit;
  std::array<ControlRow, kControlCount> Rows;
  QLabel* ProblemLabel;
  QDialogButtonBox* Buttons;

 private:
  const Layout& Shown() const;
  UserLayout* SelectedUser();
  void FillList();
  void ShowSelected();
  void KindChosen(size_t row);
  void KeysSet(size_t row, const QString& text);
  void Renamed(const QString& name);
  void CheckProblem();

  std::vector<UserLayout> layouts_;
  Keep keep_;
  int twoButtonChoice_;
  bool showing_ = false;  // the rows are being filled, not edited
};
