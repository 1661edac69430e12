#include "app/tray_wx.h"

#include <X11/extensions/scrnsaver.h>
#include <canberra.h>
#include <gdk/gdkx.h>
#include <libnotify/notify.h>
#include <wx/utils.h>

#include "app/app_icon_wx.h"
#include "app/application_service.h"
#include "app/idle_monitor_wx.h"
#include "app/wx_text.h"
#include "platform/trace.h"

namespace app {

WxTray::WxTray() : idleWait_(this), remind_(this) {
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { if (announcer_) announcer_->OnIdleWaitTimer(); },
       idleWait_.GetId());
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { if (announcer_) announcer_->OnRemindTimer(); },
       remind_.GetId());
}

WxTray::~WxTray() {
  Remove();
  DropNotification();
}

namespace {

// The application's picture, drawn from its SVG at each size a panel may ask for, so that no
// size is a blurred scaling of another.
constexpr int kItemSizes[] = {16, 22, 24, 32, 48, 64};

wxBitmapBundle TrayPicture() { return ApplicationPicture(24); }

ItemPixmap ToPixmap(const wxBitmap& bitmap) {
  wxImage image = bitmap.ConvertToImage();
  ItemPixmap pixmap{image.GetWidth(), image.GetHeight(), {}};
  pixmap.argb.reserve(static_cast<size_t>(pixmap.width) * pixmap.height * 4);
  for (int y = 0; y < pixmap.height; ++y)
    for (int x = 0; x < pixmap.width; ++x)
      pixmap.argb.insert(pixmap.argb.end(), {image.HasAlpha() ? image.GetAlpha(x, y) : uint8_t{255},
                                             image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)});
  return pixmap;
}

std::vector<ItemPixmap> ItemPixmaps() {
  std::vector<ItemPixmap> pixmaps;
  for (int pixels : kItemSizes) pixmaps.push_back(ToPixmap(ApplicationIcon(pixels)));
  return pixmaps;
}

}  // namespace

// The item is served wherever there is a session bus, so that a panel started later shows it;
// the system tray's icon stands in while no panel shows items.
void WxTray::Add(const std::string& tooltip) {
  if (item_ || icon_) return Update(tooltip, std::nullopt);
  tooltip_ = tooltip;
  item_ = StatusNotifierItem::Create(ItemPixmaps(), kApplicationId, tooltip, [this] {
    if (announcer_) announcer_->OnActivated();
  });
  if (item_) {
    item_->OnShownChanged([this](bool shown) {
      if (!shown) return ShowSystemTrayIcon();
      if (icon_) icon_->RemoveIcon();
      icon_.reset();
    });
    if (item_->Shown()) return;
  }
  ShowSystemTrayIcon();
}

void WxTray::ShowSystemTrayIcon() {
  if (icon_ || !wxTaskBarIcon::IsAvailable()) return;  // no tray at all: the notification alone announces
  icon_ = std::make_unique<wxTaskBarIcon>();
  icon_->Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) {
    if (announcer_) announcer_->OnActivated();
  });
  icon_->SetIcon(TrayPicture(), W(tooltip_));
}

void WxTray::Update(const std::string& tooltip, const std::optional<Balloon>& balloon) {
  tooltip_ = tooltip;
  if (item_) item_->SetToolTip(tooltip);
  if (icon_) icon_->SetIcon(TrayPicture(), W(tooltip));
  if (balloon) Notify(*balloon);
}

// A missing or failing notification server is only traced: the icon and tooltip still tell.
void WxTray::Notify(const Balloon& balloon) {
  static const bool ready = notify_init("VUMO Client");
  if (!ready) return platform::Trace("tray: no desktop notifications (libnotify could not start)");
  DropNotification();
  // The application's icon by its theme name, and the desktop entry, so that the desktop shows
  // whose notification it is and can start the application for a click after the client ended.
  notification_ = notify_notification_new(balloon.title.c_str(), balloon.text.c_str(), kApplicationId);
  notify_notification_set_hint_string(notification_, "desktop-entry", kApplicationId);
  notify_notification_set_timeout(notification_, 20000);
  // The "default" action is the click on the bubble itself.
  notify_notification_add_action(
      notification_, "default", platform::TableText(platform::Text::kOpenAction).c_str(),
      [](NotifyNotification*, char*, gpointer self) {
        if (auto* tray = static_cast<WxTray*>(self); tray->announcer_) tray->announcer_->OnActivated();
      },
      this, nullptr);
  GError* error = nullptr;
  if (!notify_notification_show(notification_, &error)) {
    platform::Trace(std::string("tray: the desktop notification could not be shown: ") +
                    (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
  }
}

void WxTray::DropNotification() {
  if (!notification_) return;
  notify_notification_clear_actions(notification_);
  g_object_unref(notification_);
  notification_ = nullptr;
}

void WxTray::Remove() {
  item_.reset();
  if (icon_) icon_->RemoveIcon();
  icon_.reset();
}

// The desktop's "message-new-instant" theme sound; the bell where there is no sound theme.
void WxTray::PlaySound() {
  static ca_context* context = [] {
    ca_context* created = nullptr;
    return ca_context_create(&created) == CA_SUCCESS ? created : nullptr;
  }();
  std::string description = platform::TableText(platform::Text::kNewMessageSound);
  if (!context || ca_context_play(context, 0, CA_PROP_EVENT_ID, "message-new-instant",
                                  CA_PROP_EVENT_DESCRIPTION, description.c_str(), nullptr) != CA_SUCCESS)
    wxBell();
}

std::optional<int64_t> WxTray::IdleMilliseconds() const {
  // The X11 screen-saver extension where it exists, else (Wayland) the desktop's idle monitor.
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  if (!GDK_IS_X11_DISPLAY(display)) return DesktopIdleMilliseconds();
  Display* x = gdk_x11_display_get_xdisplay(display);
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(x, &event, &error)) return DesktopIdleMilliseconds();
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info) return std::nullopt;
  std::optional<int64_t> idle;
  if (XScreenSaverQueryInfo(x, DefaultRootWindow(x), info)) idle = static_cast<int64_t>(info->idle);
  XFree(info);
  return idle;
}

}  // namespace app
