#include "app/main_frame_wx.h"

#include <unistd.h>

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/menu.h>

#include "app/app_icon_wx.h"

#include "app/wx_text.h"
#include "platform/product.h"
#include "platform/res_string.h"
#include "platform/stop_signals.h"

namespace app {
namespace {

using platform::Text;

// The commands (the toolkit's ids stay below 0x7FFF, so they are numbered from its own range).
enum Command {
  kCheck = wxID_HIGHEST + 1, kImport, kPreferences, kLicense, kDelete, kNext, kPrevious,
  kUndo = wxID_UNDO, kAbout = wxID_ABOUT, kHelpTopics = wxID_HELP_CONTENTS
};

constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX;

// Ends every open modal dialog as cancelled; true when there was one.
bool EndModalDialogs() {
  bool ended = false;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (!dialog || !dialog->IsModal()) continue;
    dialog->EndModal(wxID_CANCEL);
    ended = true;
  }
  return ended;
}

}  // namespace

CMainFrame::CMainFrame(engine::CMurmexDoc& doc, engine::StartupState& startup,
                       ViewEnvironment environment, platform::InstanceLock& lock)
    : wxFrame(nullptr, wxID_ANY, W(Text::kAppTitle),
              wxDefaultPosition, wxDefaultSize, kStyle, "VUMOClientMainWnd"),
      doc_(doc),
      closeRetry_(this) {
  SetIcons(ApplicationIcons());
  CreateMenu();
  view_ = new ViewPanel(this, doc, startup, std::move(environment));
  SetClientSize(ViewPanel::kWidth, ViewPanel::kHeight);
  // The first instance's window is named after this process in the shared block.
  auto handle = static_cast<uint32_t>(getpid());
  window_ = std::make_unique<platform::MessageWindow>(MainWindowName(handle));
  if (window_->Valid()) lock.PublishWindow(handle);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Close(); }, closeRetry_.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  WatchRequestsAndSignals();
}

CMainFrame::~CMainFrame() { StopWatching(); }

void CMainFrame::WatchRequestsAndSignals() {
  if (window_->Valid()) {
    auto onRequest = [](int, GIOCondition, gpointer self) -> gboolean {
      static_cast<CMainFrame*>(self)->HandleInstanceRequests();
      return G_SOURCE_CONTINUE;
    };
    watches_.push_back(g_unix_fd_add(window_->Fd(), G_IO_IN, onRequest, this));
  }
  // A stop signal writes a byte to a pipe whose reading end the main loop watches.
  if (platform::StopSignalPipe() < 0) return;
  auto onStop = [](int fd, GIOCondition, gpointer self) -> gboolean {
    platform::DrainStopSignals(fd);
    // Through the toolkit's own queue: what the close leaves for later (the window's deletion)
    // runs when the toolkit next goes idle, which only its own events bring about.
    auto* frame = static_cast<CMainFrame*>(self);
    frame->CallAfter([frame] { frame->Close(); });
    return G_SOURCE_CONTINUE;
  };
  watches_.push_back(g_unix_fd_add(platform::StopSignalPipe(), G_IO_IN, onStop, this));
}

void CMainFrame::StopWatching() {
  for (unsigned watch : watches_) g_source_remove(watch);
  watches_.clear();
}

void CMainFrame::CreateMenu() {
  auto* file = new wxMenu;
  file->Append(kImport, W(Text::kMenuImport));
  file->AppendSeparator();
  file->Append(wxID_EXIT, W(Text::kMenuExit) + "\tCtrl+Q");
  auto* edit = new wxMenu;
  wxMenuItem* undo = edit->Append(kUndo, W(Text::kMenuUndo) + "\tCtrl+Z");
  edit->AppendSeparator();
  edit->Append(wxID_CUT, W(Text::kMenuCut) + "\tCtrl+X")->Enable(false);
  edit->Append(wxID_COPY, W(Text::kMenuCopy) + "\tCtrl+C")->Enable(false);
  edit->Append(wxID_PASTE, W(Text::kMenuPaste) + "\tCtrl+V")->Enable(false);
  edit->AppendSeparator();
  edit->Append(kPreferences, W(Text::kMenuPreferences));
  auto* message = new wxMenu;
  message->Append(kCheck, W(Text::kMenuCheck) + "\tF5");
  message->AppendSeparator();
  message->Append(kNext, W(Text::kMenuNext));
  message->Append(kPrevious, W(Text::kMenuPrevious));
  message->Append(kDelete, W(Text::kMenuDelete));
  auto* help = new wxMenu;
  help->Append(kHelpTopics, W(Text::kMenuHelpTopics));
  help->Append(kLicense, W(Text::kMenuLicense));
  help->AppendSeparator();
  help->Append(kAbout, W(Text::kMenuAbout));
  auto* bar = new wxMenuBar;
  bar->Append(file, W(Text::kMenuFile));
  bar->Append(edit, W(Text::kMenuEdit));
  bar->Append(message, W(Text::kMenuMessage));
  bar->Append(help, W(Text::kMenuHelp));
  SetMenuBar(bar);
  AddSecondAccelerator(undo, GDK_KEY_BackSpace, GDK_MOD1_MASK);

  auto on = [this](int id, auto action) {
    Bind(wxEVT_MENU, [action](wxCommandEvent&) { action(); }, id);
  };
  // The view is made after the menu; the handlers find it when they run.
  auto logic = [this]() -> CMurmexView& { return view_->Logic(); };
  on(kCheck, [logic] { logic().StartCheck(); });
  on(kImport, [logic] { logic().ImportRegistration(); });
  on(kPreferences, [logic] { logic().OpenPreferences(""); });
  on(kLicense, [logic] { logic().ShowLicense(); });
  on(kDelete, [logic] { logic().DeleteMessage(); });
  on(kNext, [logic] { logic().NextMessage(); });
  on(kPrevious, [logic] { logic().PreviousMessage(); });
  on(kUndo, [logic] { logic().Undo(); });
  on(kAbout, [logic] { logic().OpenPreferences("AppAbout"); });
  on(kHelpTopics, [logic] { logic().OpenPreferences("AppHelp"); });
  on(wxID_EXIT, [this] { Close(); });

  auto enable = [this](int id, auto rule) {
    Bind(wxEVT_UPDATE_UI, [rule](wxUpdateUIEvent& event) { event.Enable(rule()); }, id);
  };
  enable(kCheck, [logic] { return logic().CanCheck(); });
  enable(kImport, [logic] { return logic().CanImport(); });
  enable(kDelete, [logic] { return logic().CanDelete(); });
  enable(kNext, [logic] { return logic().CanStep(); });
  enable(kPrevious, [logic] { return logic().CanStep(); });
  enable(kUndo, [logic] { return logic().CanUndo(); });
  for (int sheet : {int(kPreferences), int(kAbout), int(kHelpTopics)})
    enable(sheet, [logic] { return logic().CanOpenPreferences(); });
  AddEscapeKey();
}

// Escape cancels a running check or catalogue refresh wherever the focus is, the page included;
// otherwise it goes on to the focused control or the page.
void CMainFrame::AddEscapeKey() {
  auto onEscape = +[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer self) -> gboolean {
    return static_cast<CMainFrame*>(self)->view_->Logic().OnEscape();
  };
  GClosure* closure = g_cclosure_new(G_CALLBACK(onEscape), this, nullptr);
  gtk_accel_group_connect(Accelerators(), GDK_KEY_Escape, GdkModifierType(0), GtkAccelFlags(0), closure);
}

// A menu item's second key, kept by the window itself like the first one, so that it works
// wherever the focus is, inside the page included.
void CMainFrame::AddSecondAccelerator(wxMenuItem* item, unsigned key, unsigned modifiers) {
  gtk_widget_add_accelerator(item->GetMenuItem(), "activate", Accelerators(), key,
                             static_cast<GdkModifierType>(modifiers), GtkAccelFlags(0));
}

GtkAccelGroup* CMainFrame::Accelerators() {
  if (!accelerators_) {
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(GTK_WINDOW(GetHandle()), accelerators_);
    g_object_unref(accelerators_);  // the window holds it from now on
  }
  return accelerators_;
}

void CMainFrame::Place(bool bottomRight) {
  int display = wxDisplay::GetFromWindow(this);
  wxRect work = wxDisplay(display == wxNOT_FOUND ? 0 : display).GetClientArea();
  wxRect frame = GetRect();
  if (bottomRight) {
    frame.x = work.x + work.width - 7 - frame.width;
    frame.y = work.y + work.height - 7 - frame.height;
  } else {
    frame.x = work.x + (work.width - frame.width) / 2;
    frame.y = work.y + (work.height - frame.height) / 3;
    if (frame.GetBottom() > work.GetBottom()) frame.y -= frame.GetBottom() - work.GetBottom() + 5;
    if (frame.y < work.y) frame.y += work.y - frame.y + 5;
  }
  Move(frame.GetPosition());
}

void CMainFrame::OnActivation(const std::string& messageId, const std::string& startupId) {
  if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(GetHandle()), startupId.c_str());
  view_->Logic().OnApplicationActivated(messageId);
}

void CMainFrame::HandleInstanceRequests() {
  while (window_->HandleOne([this](const platform::WindowRequest& request) -> int32_t {
    return request.message == kInstanceRequest ? view_->Logic().OnInstanceRequest() : 0;
  })) {
  }
}

void CMainFrame::OnClose(wxCloseEvent&) {
  // A modal dialog runs its loop on the stack of the command that opened it, and goes with the
  // frame: it is cancelled first, and the frame closes on a later tick, once that has returned.
  if (EndModalDialogs()) {
    closeRetry_.StartOnce(100);
    return;
  }
  StopWatching();
  // A running check ends first, cancelled; what it stored so far is saved with the rest.
  view_->Logic().OnClosing();
  doc_.OnCloseDocument();
  Destroy();
}

}  // namespace app
