// The preferences sheet on a real display (Xvfb): every tab lies inside the tab row and no text
// of any page is cut, with long channel and topic titles, before and after the opt-in. The
// program runs once per scale (GDK_SCALE, GDK_DPI_SCALE from the environment).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/init.h>
#include <wx/listbox.h>
#include <wx/notebook.h>

#include "app/preferences_sheet_wx.h"
#include "store/database.h"
#include "support/skip_or_fail.h"
#include "support/temp_home.h"
#include "support/virtual_display.h"

namespace {

bool displayStarted = false;

// Runs the toolkit's loop until what is queued (allocations, drawing) is done.
void Settle() {
  for (int i = 0; i < 20; ++i) {
    wxTheApp->ProcessPendingEvents();
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
    g_usleep(5000);
  }
}

struct Box {
  int x, y, width, height;
};

// `widget`'s allocation in the coordinates of `ancestor`.
Box BoxIn(GtkWidget* widget, GtkWidget* ancestor) {
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, ancestor, 0, 0, &x, &y);
  return {x, y, a.width, a.height};
}

bool Inside(const Box& inner, GtkWidget* outer) {
  GtkAllocation a;
  gtk_widget_get_allocation(outer, &a);
  return inner.x >= 0 && inner.y >= 0 && inner.x + inner.width <= a.width && inner.y + inner.height <= a.height;
}

void ForEachWidget(GtkWidget* widget, const std::function<void(GtkWidget*)>& visit) {
  visit(widget);
  if (!GTK_IS_CONTAINER(widget)) return;
  GList* children = nullptr;
  gtk_container_forall(GTK_CONTAINER(widget), [](GtkWidget* child, gpointer list) {
    *static_cast<GList**>(list) = g_list_append(*static_cast<GList**>(list), child);
  }, &children);
  for (GList* child = children; child; child = child->next) ForEachWidget(GTK_WIDGET(child->data), visit);
  g_list_free(children);
}

// Scrolled content may lie outside its viewport; everything else must lie inside its parents.
bool Scrolls(GtkWidget* widget) { return GTK_IS_VIEWPORT(widget) || GTK_IS_SCROLLED_WINDOW(widget) || GTK_IS_TREE_VIEW(widget); }

// A shown label that needs more room than it got, or lies partly outside a parent or the window.
void ExpectLabelWhole(GtkWidget* label, GtkWidget* window, const std::string& where) {
  std::string text = gtk_label_get_text(GTK_LABEL(label));
  if (text.empty() || text == " ") return;
  GtkAllocation a;
  gtk_widget_get_allocation(label, &a);
  int minimum = 0, natural = 0, height = 0, unused = 0;
  gtk_widget_get_preferred_width(label, &minimum, &natural);
  int needed = gtk_label_get_line_wrap(GTK_LABEL(label)) ? minimum : natural;
  EXPECT_LE(needed, a.width) << where << ": \"" << text << "\" is cut at the side";
  gtk_widget_get_preferred_height_for_width(label, a.width, &height, &unused);
  EXPECT_LE(height, a.height) << where << ": \"" << text << "\" is cut at the bottom (" << a.width
                              << " wide, needs " << natural << ")";
  for (GtkWidget* parent = gtk_widget_get_parent(label); parent && !Scrolls(parent);
       parent = gtk_widget_get_parent(parent)) {
    if (parent != window && !gtk_widget_get_has_window(parent)) continue;
    EXPECT_TRUE(Inside(BoxIn(label, parent), parent))
        << where << ": \"" << text << "\" lies outside its " << G_OBJECT_TYPE_NAME(parent);
  }
}

// Every row's text fits the list's visible width: no row needs the list to scroll sideways.
void ExpectRowsWhole(GtkTreeView* tree, const std::string& where) {
  GdkRectangle visible;
  gtk_tree_view_get_visible_rect(tree, &visible);
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  GtkTreeIter row;
  for (bool more = model && gtk_tree_model_get_iter_first(model, &row); more;
       more = gtk_tree_model_iter_next(model, &row)) {
    int width = 0;
    for (guint i = 0; i < gtk_tree_view_get_n_columns(tree); ++i) {
      GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, static_cast<int>(i));
      gtk_tree_view_column_cell_set_cell_data(column, model, &row, FALSE, FALSE);
      int x = 0, y = 0, w = 0, h = 0;
      gtk_tree_view_column_cell_get_size(column, nullptr, &x, &y, &w, &h);
      width += w;
    }
    EXPECT_LE(width, visible.width) << where << ": a row is wider than its list";
  }
}

// The page shown now: its tab inside the tab row, its labels and lists whole.
void ExpectPageWhole(wxDialog& sheet, wxNotebook& notebook, const std::string& where) {
  GtkWidget* window = sheet.GetHandle();
  GtkWidget* tabs = notebook.GetHandle();
  for (int page = 0; page < gtk_notebook_get_n_pages(GTK_NOTEBOOK(tabs)); ++page) {
    GtkWidget* tab = gtk_notebook_get_tab_label(GTK_NOTEBOOK(tabs), gtk_notebook_get_nth_page(GTK_NOTEBOOK(tabs), page));
    EXPECT_TRUE(gtk_widget_get_mapped(tab) && Inside(BoxIn(tab, tabs), tabs))
        << where << ": tab " << page << " lies outside the tab row";
  }
  ForEachWidget(window, [&](GtkWidget* widget) {
    if (!gtk_widget_get_mapped(widget)) return;
    if (GTK_IS_LABEL(widget)) ExpectLabelWhole(widget, window, where);
    if (GTK_IS_TREE_VIEW(widget)) ExpectRowsWhole(GTK_TREE_VIEW(widget), where);
  });
}

// Each page of the open sheet (the Subscriptions page for each channel) whole.
void ExpectEveryPageWhole(wxDialog& sheet, const std::string& where) {
  auto* notebook = dynamic_cast<wxNotebook*>(sheet.GetChildren().GetFirst()->GetData());
  ASSERT_NE(notebook, nullptr);
  for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
    notebook->SetSelection(page);
    Settle();
    std::string name = where + ", page " + notebook->GetPageText(page).utf8_string();
    ExpectPageWhole(sheet, *notebook, name);
    auto* channels = dynamic_cast<wxListBox*>(sheet.FindWindow(1013));
    for (unsigned channel = 0; channels && channels->IsShownOnScreen() && channel < channels->GetCount(); ++channel) {
      channels->SetSelection(static_cast<int>(channel));
      wxCommandEvent select(wxEVT_LISTBOX, channels->GetId());
      select.SetInt(static_cast<int>(channel));
      channels->ProcessWindowEvent(select);
      Settle();
      ExpectPageWhole(sheet, *notebook, name + ", channel " + std::to_string(channel));
    }
  }
}

// Opens the sheet, checks it and cancels it, whatever the checks found.
void ExpectSheetWhole(app::SubscriptionsPage& subscriptions, const std::string& where) {
  wxTheApp->CallAfter([&] {
    Settle();
    for (wxWindow* window : wxTopLevelWindows) {
      auto* sheet = dynamic_cast<wxDialog*>(window);
      if (!sheet || !sheet->IsModal()) continue;
      ExpectEveryPageWhole(*sheet, where);
      return sheet->EndModal(app::kSheetCancel);
    }
    ADD_FAILURE() << "the sheet did not open";
  });
  app::GeneralValues general;
  app::RunPreferencesSheet(nullptr, "", general, subscriptions, [] { return true; }, {});
}

store::Channel MakeChannel(const std::string& code, const std::string& title, std::vector<std::string> topics) {
  store::Channel channel(code);
  channel.params = {{"channel_title", title},
                    {"channel_description", "Everything " + title + " has to say to the owners of its computers, "
                                            "from drivers and firmware to recalls and offers, in one place."},
                    {"channel_website", "http://example.com/"}};
  for (const std::string& title : topics) {
    store::Topic topic(code);
    topic.params = {{"topic_title", title}, {"topic", title.substr(0, 4)}};
    channel.topics.push_back(topic);
  }
  return channel;
}

class SheetLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!displayStarted) return testing_support::SkipOrFail("Xvfb is not available");
  }
  testing_support::TempHome home_;
  store::Database db_{home_.Path() + "/murmex.dat", false};
  store::ChannelList channels_ = {
      MakeChannel("QORV", "Quorvane Technologies, Inc.", {"VUMO Client Messages"}),
      MakeChannel("VESK", "Vesk Computer Corporation Customer Care and Product News",
                  {"BIOS and Firmware Updates for Vesk Notebooks", "News", "Recalls"}),
  };
};

TEST_F(SheetLayoutTest, BeforeTheOptInEveryTabAndTextShowsWhole) {
  app::SubscriptionsPage page(channels_, {}, db_, false);
  ExpectSheetWhole(page, "before the opt-in");
}

TEST_F(SheetLayoutTest, AfterTheOptInEveryTabListAndTextShowsWhole) {
  app::SubscriptionsPage page(channels_, {}, db_, true);
  ExpectSheetWhole(page, "after the opt-in");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  // At twice the scale the screen holds the same 1024 x 768 points.
  testing_support::VirtualDisplay display("2048x1536");
  displayStarted = !display.Name().empty();
  if (displayStarted) {
    setenv("DISPLAY", display.Name().c_str(), 1);
    setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 1;
  }
  int result = RUN_ALL_TESTS();
  if (displayStarted) wxEntryCleanup();
  return result;
}
