// Checks a dialog's layout from its controls' rectangles, as it stands on the screen: no
// control leaves the dialog, every text fits its own control (measured in the control's font),
// and no control with text overlaps or touches another control. A control inside a group box
// lies wholly within the box, below its caption; one outside it stays clear of it. For the
// dialogs at every DPI the display may have.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace dialog_layout {

struct Control {
  HWND window;
  std::string className, text;
  LONG style;
  RECT rect;  // in the dialog's client coordinates
};

inline std::string Describe(const Control& c) {
  char line[160];
  wsprintfA(line, "%s %d \"%.40s\" (%ld,%ld)-(%ld,%ld)", c.className.c_str(), GetDlgCtrlID(c.window), c.text.c_str(),
            c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
  return line;
}

inline bool IsGroupBox(const Control& c) { return c.className == "Button" && (c.style & 0x0F) == BS_GROUPBOX; }
inline bool IsStaticText(const Control& c) {
  int kind = c.style & SS_TYPEMASK;
  return c.className == "Static" && (kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT || kind == SS_LEFTNOWORDWRAP);
}
// A control that shows text of its own: its rectangle must stay clear of the others.
inline bool ShowsText(const Control& c) {
  return IsStaticText(c) || c.className == "Edit" || (c.className == "Button" && !IsGroupBox(c));
}

// The text's extent in the control's font; wrapped at the control's width when it wraps.
inline SIZE TextExtent(const Control& c, bool wrap) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(c.window, WM_GETFONT, 0, 0));
  HDC dc = GetDC(c.window);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
  RECT r = {0, 0, c.rect.right - c.rect.left, 0};
  DrawTextA(dc, c.text.empty() ? " " : c.text.c_str(), -1, &r, DT_CALCRECT | (wrap ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ReleaseDC(c.window, dc);
  return {r.right - r.left, r.bottom - r.top};
}

// One line: the height of the control's font.
inline int LineHeight(const Control& c) {
  SIZE one = {};
  Control copy = c;
  copy.text = "Ag";
  one = TextExtent(copy, false);
  return one.cy;
}

inline std::vector<Control> Controls(HWND dialog) {
  std::vector<Control> controls;
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    Control c;
    c.window = child;
    char text[1024] = "", name[64] = "";
    GetClassNameA(child, name, sizeof name);
    GetWindowTextA(child, text, sizeof text);
    c.className = name;
    c.text = text;
    c.style = GetWindowLongA(child, GWL_STYLE);
    GetWindowRect(child, &c.rect);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&c.rect), 2);
    controls.push_back(c);
  }
  return controls;
}

// What is wrong with the dialog's layout, one line for each fault; empty when nothing is.
inline std::vector<std::string> Problems(HWND dialog) {
  std::vector<std::string> problems;
  RECT client;
  GetClientRect(dialog, &client);
  std::vector<Control> controls = Controls(dialog);
  for (const Control& c : controls) {
    RECT inside;
    IntersectRect(&inside, &c.rect, &client);
    if (!EqualRect(&inside, &c.rect)) problems.push_back(Describe(c) + " leaves the dialog");

    const int width = c.rect.right - c.rect.left, height = c.rect.bottom - c.rect.top;
    if (IsStaticText(c)) {
      SIZE extent = TextExtent(c, (c.style & SS_TYPEMASK) != SS_LEFTNOWORDWRAP);
      if (extent.cx > width || extent.cy > height)
        problems.push_back(Describe(c) + " is too small for its text (" + std::to_string(extent.cx) + " x " +
                           std::to_string(extent.cy) + ")");
    } else if (c.className == "Button") {
      SIZE extent = TextExtent(c, false);
      // A push button's caption keeps clear of its frame: two pixels on each side at least.
      int room = IsGroupBox(c) ? width - 2 * LineHeight(c) / 2 : width - 4;
      if (extent.cx > room || extent.cy > (IsGroupBox(c) ? height : height - 4))
        problems.push_back(Describe(c) + " is too small for its caption (" + std::to_string(extent.cx) + " x " +
                           std::to_string(extent.cy) + ")");
    } else if (c.className == "Edit" && !(c.style & ES_MULTILINE)) {
      RECT editClient;
      GetClientRect(c.window, &editClient);
      if (LineHeight(c) > editClient.bottom) problems.push_back(Describe(c) + " is lower than its font");
    }
  }

  for (size_t i = 0; i < controls.size(); ++i)
    for (size_t j = 0; j < controls.size(); ++j) {
      const Control &a = controls[i], &b = controls[j];
      if (i == j) continue;
      if (IsGroupBox(a) && !IsGroupBox(b)) {
        // Inside the box: below its caption line and clear of its frame; or clear of the box.
        RECT interior = a.rect;
        interior.top += a.text.empty() ? LineHeight(a) / 2 : LineHeight(a);
        InflateRect(&interior, -1, 0);
        interior.bottom -= 1;
        RECT overlap, within;
        bool touches = IntersectRect(&overlap, &a.rect, &b.rect);
        IntersectRect(&within, &interior, &b.rect);
        if (touches && !EqualRect(&within, &b.rect))
          problems.push_back(Describe(b) + " crosses the frame of " + Describe(a));
      } else if (i < j && (ShowsText(a) || ShowsText(b)) && !IsGroupBox(b)) {
        RECT grown = a.rect, overlap;
        InflateRect(&grown, 1, 1);  // touching counts
        if (IntersectRect(&overlap, &grown, &b.rect)) problems.push_back(Describe(a) + " touches " + Describe(b));
      }
    }
  return problems;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

}  // namespace dialog_layout
