#include "app/text_measure_wx.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <wx/checklst.h>

namespace app {
namespace {

// The native widget that draws the window's text: the tree view inside a list, else itself.
GtkWidget* Drawing(wxWindow* window) {
  GtkWidget* widget = window->GetHandle();
  if (GTK_IS_SCROLLED_WINDOW(widget)) widget = gtk_bin_get_child(GTK_BIN(widget));
  return widget;
}

// The pixel size of `text` laid out in `widget`'s font, wrapped at `width` (-1: one line).
std::pair<int, int> TextSize(GtkWidget* widget, const std::string& text, int width) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text.c_str());
  if (width > 0) {
    pango_layout_set_width(layout, width * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);  // as a label wraps
  }
  int w = 0, h = 0;
  pango_layout_get_pixel_size(layout, &w, &h);
  g_object_unref(layout);
  return {w, h};
}

// The width of `text` on one line in `widget`: a label is asked itself, as its own layout
// differs from a new one at some scales.
int OneLineWidth(GtkWidget* widget, const std::string& text) {
  if (!GTK_IS_LABEL(widget)) return TextSize(widget, text, -1).first;
  GtkLabel* label = GTK_LABEL(widget);
  std::string shown = gtk_label_get_label(label);
  gtk_label_set_text(label, text.c_str());
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);
  gtk_label_set_label(label, shown.c_str());
  return natural;
}

// The width of every cell of a tree view row but its text.
int RowMargins(GtkTreeView* tree) {
  int margins = 0;
  for (int i = 0; i < static_cast<int>(gtk_tree_view_get_n_columns(tree)); ++i) {
    GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, i);
    margins += 2 * gtk_tree_view_column_get_spacing(column);
    GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
    for (GList* cell = cells; cell; cell = cell->next) {
      auto* renderer = GTK_CELL_RENDERER(cell->data);
      int xpad = 0, minimum = 0, natural = 0;
      gtk_cell_renderer_get_padding(renderer, &xpad, nullptr);
      if (GTK_IS_CELL_RENDERER_TEXT(renderer)) {
        margins += 2 * xpad;
      } else {
        gtk_cell_renderer_get_preferred_width(renderer, GTK_WIDGET(tree), &minimum, &natural);
        margins += natural;
      }
    }
    g_list_free(cells);
  }
  return margins;
}

}  // namespace

int WidestText(wxWindow* window, const std::vector<std::string>& texts) {
  GtkWidget* widget = Drawing(window);
  int widest = 0;
  for (const std::string& text : texts) widest = std::max(widest, OneLineWidth(widget, text));
  return widest;
}

int WidestRow(wxCheckListBox* list, const std::vector<std::string>& texts) {
  GtkWidget* tree = Drawing(list);
  // The frame of the list, the tree's focus line and room for a scroll bar that does not overlay.
  constexpr int kFrameAndScrollBar = 24;
  int margins = GTK_IS_TREE_VIEW(tree) ? RowMargins(GTK_TREE_VIEW(tree)) : 0;
  return WidestText(list, texts) + margins + kFrameAndScrollBar;
}

int TallestWrapped(wxWindow* window, const std::vector<std::string>& texts, int width) {
  int tallest = 0;
  for (const std::string& text : texts) tallest = std::max(tallest, TextSize(Drawing(window), text, width).second);
  return tallest;
}

}  // namespace app
