/*
 * The wxWidgets side of the self-update dialog. UpdateDialogWx lays out a fixed dialog in dialog
 * units with a self-drawn UpdateProgressBar. UpdateDialogWindowWx adapts it to UpdateDialogWindow
 * through a weak reference, so every call becomes a no-op once the parent has destroyed the
 * dialog. CreateSelfUpdateDialog builds both and routes the buttons, Escape and the close box to
 * the logic's OnOK and OnCancel. PostToUserInterface queues tasks onto the application's event
 * loop.
 */
#include "app/self_update_dialog_wx.h"

#include "app/dialogs_wx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <algorithm>

#include "app/wx_text.h"
#include "platform/res_string.h"

namespace app {
namespace {

// The dialog's layout in dialog units.
enum { kIdStatus = 1042, kIdProgress = 1043 };
// Converted to pixels at construction, so the layout scales with the dialog font.
const wxSize kDialogSize(232, 86);

// A plain 0-100 bar that can show an error state: red instead of the selection colour.
class UpdateProgressBar : public wxWindow {
 public:
  UpdateProgressBar(wxWindow* parent, wxPoint position, wxSize size)
      : wxWindow(parent, kIdProgress, position, size, wxBORDER_NONE) {
    // The paint handler covers the whole client area itself, and the buffered DC avoids flicker
    // from a separate erase.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &UpdateProgressBar::OnPaint, this);
  }
  void SetValue(int percent) {
    // Out-of-range values are pinned: 130 becomes 100 and -5 becomes 0.
    percent_ = std::clamp(percent, 0, 100);
    Refresh();
  }
  void SetError(bool error) {
    error_ = error;
    Refresh();
  }
  int Value() const { return percent_; }
  // The bar takes no focus, so Tab moves only between the buttons.
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    // The fill lies inside the one-pixel border. With a client width of 202, 50% gives 200 * 50 /
    // 100 = 100 pixels from x = 1. At 0%, or with a width of 2 or less, nothing is filled.
    int filled = (size.x - 2) * percent_ / 100;
    if (filled <= 0) return;
    wxColour fill = error_ ? wxColour(0xD3, 0x2F, 0x2F) : wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(1, 1, filled, size.y - 2);
  }

  int percent_ = 0;
  bool error_ = false;
};

class UpdateDialogWx : public wxDialog {
 public:
  explicit UpdateDialogWx(wxWindow* parent) : wxDialog(parent, wxID_ANY, W(platform::Text::kUpdateDialogTitle)) {
    SetClientSize(ConvertDialogToPixels(kDialogSize));
    status_ = new wxStaticText(this, kIdStatus, W(platform::Text::kUpdateDialogStatus), At(7, 7), Size(218, 32),
                               wxST_NO_AUTORESIZE);
    bar_ = new UpdateProgressBar(this, At(22, 43), Size(191, 14));
    cancel_ = new wxButton(this, wxID_CANCEL, W(platform::Text::kCancelButton), At(105, 65), Size(50, 14));
    install_ = new wxButton(this, wxID_OK, W(platform::Text::kInstallUpdateButton), At(160, 65), Size(65, 14));
    install_->SetDefault();
    // Install is the default button but stays disabled until the logic enables it after a verified
    // download.
    install_->Disable();
    // Escape sends the Cancel id, so it reaches onCancel like the button does.
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (onOK) onOK(); }, wxID_OK);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (onCancel) onCancel(); }, wxID_CANCEL);
    // The handler neither skips nor vetoes the event, so the close box only reaches onCancel,
    // which hides the dialog, and the dialog is not destroyed.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { if (onCancel) onCancel(); });
  }

  void SetStatusText(const std::string& text) {
    status_->SetLabel(W(text));
    // The label keeps its fixed size (no autoresize), so the text is rewrapped at that width over
    // the two-line area.
    status_->Wrap(status_->GetSize().x);
  }
  UpdateProgressBar* Bar() { return bar_; }
  wxButton* Install() { return install_; }
  wxButton* CancelButton() { return cancel_; }

  std::function<void()> onOK, onCancel;

 private:
  wxPoint At(int x, int y) { return ConvertDialogToPixels(wxPoint(x, y)); }
  wxSize Size(int width, int height) { return ConvertDialogToPixels(wxSize(width, height)); }

  wxStaticText* status_;
  UpdateProgressBar* bar_;
  wxButton* cancel_;
  wxButton* install_;
};

// The logic's view of the dialog. The dialog belongs to its parent window, which may destroy
// it first when the client closes; the weak reference notices.
class UpdateDialogWindowWx : public UpdateDialogWindow {
 public:
  // The weak reference is cleared when wx destroys the dialog; each method checks it first.
  explicit UpdateDialogWindowWx(UpdateDialogWx* dialog) : dialog_(dialog) {}
  ~UpdateDialogWindowWx() override {
    // Destroy, not delete, as wx requires for top-level windows.
    if (dialog_) dialog_->Destroy();
  }
  void SetStatusText(const std::string& text) override {
    if (dialog_) dialog_->SetStatusText(text);
  }
  void SetProgress(int percent) override {
    if (dialog_) dialog_->Bar()->SetValue(percent);
  }
  void SetProgressError(bool error) override {
    if (dialog_) dialog_->Bar()->SetError(error);
  }
  void SetCancelText(const std::string& text) override {
    if (dialog_) dialog_->CancelButton()->SetLabel(W(text));
  }
  void EnableInstall(bool enable) override {
    if (!dialog_) return;
    // The button is shown every time, so enabling it always leaves it visible.
    dialog_->Install()->Show();
    dialog_->Install()->Enable(enable);
    if (enable) dialog_->Install()->SetFocus();
  }
  void MarkInstallElevated() override {
    if (!dialog_) return;
    wxBitmap shield = wxArtProvider::GetBitmap("dialog-password", wxART_BUTTON);
    // Falls back to the warning icon when the art provider has no "dialog-password" bitmap.
    if (!shield.IsOk()) shield = wxArtProvider::GetBitmap(wxART_WARNING, wxART_BUTTON);
    dialog_->Install()->SetBitmap(shield);
  }
  void ShowDialog() override {
    if (!dialog_) return;
    dialog_->Show();
    dialog_->Raise();
  }
  void HideDialog() override {
    if (dialog_) dialog_->Hide();
  }
  void ShowErrorBox(const std::string& text, const std::string& caption) override {
    // Once the dialog is gone, the box is shown without a parent.
    ShowMessageBox(dialog_ ? dialog_->GetParent() : nullptr, text, caption, true);
  }

 private:
  wxWeakRef<UpdateDialogWx> dialog_;
};

}  // namespace

std::unique_ptr<SelfUpdateDialog> CreateSelfUpdateDialog(wxWindow* parent, const std::string& source,
                                                         SelfUpdateEnvironment environment) {
  // The parent window owns the dialog; the adapter only holds it weakly and destroys it when the
  // logic goes.
  auto* dialog = new UpdateDialogWx(parent);
  auto logic = std::make_unique<SelfUpdateDialog>(
      source, std::make_unique<UpdateDialogWindowWx>(dialog), std::move(environment));
  SelfUpdateDialog* self = logic.get();
  // The handlers keep a plain pointer to the logic, which is owned by the returned unique_ptr.
  dialog->onOK = [self] { self->OnOK(); };
  dialog->onCancel = [self] { self->OnCancel(); };
  return logic;
}

void PostToUserInterface(std::function<void()> task) {
  // Without an application object the task is dropped, not run.
  if (wxTheApp) wxTheApp->CallAfter(std::move(task));
}

}  // namespace app
