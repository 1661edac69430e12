// The reference of the idle and start-up benchmarks: the least a wx program needs to show a window
// of the client's size, idle, or showing a local page (the first argument) in a wxWebView.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/webview.h>

class ReferenceApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Reference");
    if (argc > 1) wxWebView::New(frame, wxID_ANY, argv[1], wxPoint(0, 0), wxSize(475, 345));
    frame->SetClientSize(475, 385);
    frame->Show();
    return true;
  }
};

wxIMPLEMENT_APP(ReferenceApp);
