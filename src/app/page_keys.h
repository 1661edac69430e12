#pragma once
// Which key presses a message page may act on. The frame's menus and accelerators always come
// first; of what is left the page gets the keys that move through it (Tab, Enter, Escape, F5)
// and the keys that scroll it, while every browser shortcut (Backspace navigation, Alt+Left,
// Ctrl+N, Ctrl+P, Ctrl+F...) is swallowed. Toolkit-free; the window maps its key codes here.
namespace app {

enum class PageKey { Tab, Enter, Escape, F5, Arrow, PageUp, PageDown, Home, End, Space, Other };

// `plain` is true when no modifier but Shift is held. Space reaches the page only outside its
// text fields; the page's own keyboard guard holds it back inside them.
bool PageMayHandleKey(PageKey key, bool plain);

}  // namespace app
