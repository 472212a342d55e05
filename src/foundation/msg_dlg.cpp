/*
 * Every message request goes through one replaceable host pointer, which starts at a host that
 * writes "title: text" to standard error and leaves the preset answer as it is. The ready-made
 * operations build a request with MsgDlg_Clear and SetButton, preset its result and pass it to
 * MsgDlg_Execute. MsgDlg_Execute either answers from the remembered result or calls the host. A
 * host that sees a press calls MsgDlg_Click, which writes the answer back to the caller's flag and
 * memory. The accelerator helpers let a host match a plain key to a button by the "&" letter of
 * its caption.
 */
#include "foundation/msg_dlg.h"

#include <algorithm>
#include <cstdio>

namespace {

// Without a window: the text goes to standard error and the preset answer stands.
class stderr_msg_host final : public msg_dlg_host {
 public:
  // Nothing is written to request.result, so the caller gets back what it preset; Msg_OkCancel
  // with default msg_result_cancel therefore returns msg_result_cancel.
  void Execute(msg_dlg_rec& request) override {
    std::string line = request.title + ": " + request.text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
};

// The fallback host shared by every caller; MsgDlg_SetHost(nullptr) points current_host back at
// it, so current_host is never null.
stderr_msg_host default_host;
msg_dlg_host* current_host = &default_host;

// Fills slot i of the fixed array of 8 buttons without checking i; the callers in this file pass
// only 0 or 1.
void SetButton(msg_dlg_rec& r, int i, const char* caption, int result, bool is_default,
               bool is_cancel) {
  auto& b = r.buttons[static_cast<std::size_t>(i)];
  b.caption = caption;
  b.result = result;
  b.is_default = is_default;
  b.is_cancel = is_cancel;
  b.width_pct = 100;
}

}  // namespace

void MsgDlg_SetHost(msg_dlg_host* host) {
  current_host = host ? host : &default_host;
}

msg_dlg_host* MsgDlg_GetHost() {
  return current_host;
}

void MsgDlg_Clear(msg_dlg_rec& request) {
  request.title.clear();
  request.text.clear();
  request.kind = 0;
  request.button_count = 0;
  request.timeout_sec = 0;
  request.beep = false;
  request.result = 0;
  request.show_flag = nullptr;
  request.remembered_result = nullptr;
}

void MsgDlg_Execute(msg_dlg_rec& request) {
  // Answers from memory only when the flag exists and is false and a remembered answer exists; a
  // false flag without memory still shows the request.
  if (request.show_flag && !*request.show_flag && request.remembered_result) {
    request.result = *request.remembered_result;
    return;
  }
  current_host->Execute(request);
}

void MsgDlg_Click(msg_dlg_rec& request, int button_result, bool dont_show_ticked) {
  request.result = button_result;
  if (request.show_flag) *request.show_flag = !dont_show_ticked;
  if (request.remembered_result) *request.remembered_result = request.result;
}

// Looks only at the buttons in use, capped at the array size; with Msg_YesNo and default
// msg_result_no this returns 1, and a preset no button carries gives -1.
int MsgDlg_FocusButton(const msg_dlg_rec& request) {
  for (int i = 0; i < request.button_count && i < static_cast<int>(request.buttons.size()); ++i)
    if (request.buttons[static_cast<std::size_t>(i)].result == request.result) return i;
  return -1;
}

void Msg_Show(std::string_view title, std::string_view text, int kind, bool beep, bool* show_flag) {
  // A box the caller has turned off returns before any request is built, so the host never sees
  // it.
  if (show_flag && !*show_flag) return;
  msg_dlg_rec r;
  MsgDlg_Clear(r);
  r.title = title;
  r.text = text;
  r.kind = kind;
  r.beep = beep;
  r.show_flag = show_flag;
  r.button_count = 1;
  SetButton(r, 0, "OK", msg_result_ok, true, true);
  // With OK preset, a host that returns without a press still leaves OK as the answer.
  r.result = msg_result_ok;
  MsgDlg_Execute(r);
}

void Msg_Warning(std::string_view text, bool* show_flag) {
  Msg_Show("Warning", text, msg_kind_warning, true, show_flag);
}

void Msg_Error(std::string_view text) {
  Msg_Show("Error", text, msg_kind_error, true, nullptr);
}

namespace {

// A question with an accepting first button (the default) and a cancelling second one.
msg_dlg_rec TwoButtonQuestion(std::string_view text, int default_result, const char* accept,
                              int accept_result, const char* cancel, int cancel_result) {
  msg_dlg_rec r;
  MsgDlg_Clear(r);
  r.title = "Question";
  r.text = text;
  r.kind = msg_kind_question;
  r.beep = false;
  r.button_count = 2;
  SetButton(r, 0, accept, accept_result, true, false);
  SetButton(r, 1, cancel, cancel_result, false, true);
  // The preset is whatever the caller passes, even a code neither button carries.
  r.result = default_result;
  return r;
}

}  // namespace

int Msg_YesNo(std::string_view text, int default_result, bool* show_flag, int* remembered_result) {
  msg_dlg_rec r =
      TwoButtonQuestion(text, default_result, "&Yes", msg_result_yes, "&No", msg_result_no);
  r.show_flag = show_flag;
  r.remembered_result = remembered_result;
  MsgDlg_Execute(r);
  return r.result;
}

int Msg_OkCancel(std::string_view text, int default_result, int timeout_sec) {
  msg_dlg_rec r =
      TwoButtonQuestion(text, default_result, "&OK", msg_result_ok, "&Cancel", msg_result_cancel);
  r.timeout_sec = timeout_sec;
  MsgDlg_Execute(r);
  return r.result;
}

char MsgDlg_AcceleratorOf(std::string_view caption) {
  // Stops one character before the end because an "&" needs a following character, so a trailing
  // "&" gives no accelerator. Example: "Save && &Quit" skips the "&&" pair and returns 'q'.
  for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != '&') continue;
    const char c = caption[i + 1];
    if (c == '&') {
      ++i;  // a literal "&"
      continue;
    }
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    // The first single "&" decides: if anything but a letter or digit follows it, the caption has
    // no accelerator, even when a later "&" would qualify.
    return 0;
  }
  return 0;
}

int MsgDlg_ButtonForKey(const msg_dlg_rec& request, char key) {
  // Lower-casing matches the lower-case result of MsgDlg_AcceleratorOf, and key 0 is refused so
  // that captions without an accelerator, which give 0, never match.
  if (key >= 'A' && key <= 'Z') key = static_cast<char>(key - 'A' + 'a');
  if (key == 0) return -1;
  const int count = std::clamp(request.button_count, 0, static_cast<int>(request.buttons.size()));
  for (int i = 0; i < count; ++i)
    if (MsgDlg_AcceleratorOf(request.buttons[static_cast<std::size_t>(i)].caption) == key) return i;
  return -1;
}
