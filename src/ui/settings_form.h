#pragma once
// The Options dialog: what happens around a conversion, and how many files convert at once.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "ui/dialog_frame.h"

class app_settings;
class QCheckBox;

namespace Ui {
class frmOptions;
}

class TfrmOptions : public kx_dialog {
  Q_OBJECT

 public:
  // Ticks the boxes from the settings: one for every flag of settings_table that names its
  // check box (option_box), stacked in the table's order.
  explicit TfrmOptions(const app_settings& settings, QWidget* parent = nullptr);
  ~TfrmOptions() override;

  // Stores the ticks and the number of files converted at once into the settings.
  void Store(app_settings& settings) const;

  Ui::frmOptions& Form() { return *m_ui; }
  kx_themed_button* OkButton() const { return btnOK_; }
  kx_themed_button* CancelButton() const { return btnCancel_; }

 private:
  // Stands the boxes one under the other, moving what lies below them down when they need room.
  void StackBoxes();

  std::unique_ptr<Ui::frmOptions> m_ui;
  kx_themed_button* btnOK_ = nullptr;
  kx_themed_button* btnCancel_ = nullptr;
  std::vector<std::pair<std::size_t, QCheckBox*>> boxes_;  // settings_table index, its box
  int initial_jobs_ = 0;
};

// Shows the Options dialog modally; on OK the settings are stored and the result is
// true (the caller saves them to disk at once).
bool ShowOptions(app_settings& settings, QWidget* parent = nullptr);
