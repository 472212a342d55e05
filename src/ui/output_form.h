#pragma once
// The output settings dialog "Convert Files To...", shown before every batch: the output
// profile (with the profile editor and deleting custom profiles), the output folder, and
// merging all files into one with overall adjustments.
#include <memory>
#include <vector>

#include "ui/dialog_frame.h"
#include "workflow/output_dialog_rules.h"

class QComboBox;
class app_settings;

namespace Ui {
class frmOutput;
}

// The profile chooser on a drop-down list: category headers in bold, profile rows below them.
class combo_profile_chooser final : public profile_chooser {
 public:
  explicit combo_profile_chooser(QComboBox* combo = nullptr) : combo_(combo) {}
  void SetCombo(QComboBox* combo) { combo_ = combo; }
  void Clear() override;
  void AddRow(const std::string& text, profile_item* item) override;
  void SetVisibleRows(int count) override;
  int RowCount() const override { return static_cast<int>(items_.size()); }
  profile_item* RowItem(int row) const override;
  void DisableLastRow() override;

 private:
  QComboBox* combo_;
  std::vector<profile_item*> items_;
};

class TfrmOutput : public kx_dialog {
  Q_OBJECT

 public:
  // `warn_merge` is the "show the merge warning" setting; the dialog may clear it.
  TfrmOutput(const output_format_rec& rec, bool& warn_merge, QWidget* parent = nullptr);
  ~TfrmOutput() override;

  Ui::frmOutput& Form() { return *m_ui; }
  const output_dialog_rules& Rules() const { return rules_; }
  kx_themed_button* Button(const char* name) const;

 private:
  void ShowCurrentRow();
  void comboFormatsChange(int row);
  void btnCustomizeClick();
  void btnDeleteClick();
  void btnFolderChooseClick();
  void chkMergeFilesChange(bool ticked);
  void btnMergeAdjustClick();
  void btnStartClick();

  std::unique_ptr<Ui::frmOutput> m_ui;
  combo_profile_chooser chooser_;
  output_dialog_rules rules_;
  bool filling_ = false;
};

// Shows the dialog modally. True when it was closed with "Start Conversion". The record is
// written back in every case (folder, profile and merge choices stay in effect after
// "Close"); `settings` holds the merge warning's show flag.
bool ShowOutput(output_format_rec& rec, app_settings& settings, QWidget* parent = nullptr);
