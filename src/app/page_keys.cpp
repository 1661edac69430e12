#include "app/page_keys.h"

namespace app {

bool PageMayHandleKey(PageKey key, bool plain) {
  switch (key) {
    case PageKey::Tab:
    case PageKey::Enter:
    case PageKey::Escape:
    case PageKey::F5:
      return true;
    case PageKey::Arrow:
    case PageKey::PageUp:
    case PageKey::PageDown:
    case PageKey::Home:
    case PageKey::End:
    case PageKey::Space:
      return plain;  // with Alt or Ctrl they are navigation or editing shortcuts
    case PageKey::Other:
      return false;
  }
  return false;
}

}  // namespace app
