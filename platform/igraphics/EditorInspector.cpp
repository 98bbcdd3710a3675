/*
 * Turns the live state of an editor into text, one fact per line, without changing anything in it.
 * DescribeEditor appends to a single string in a fixed order: the editor's size, its controls, the
 * resizer, then the open menu and the active text entry if there are any. The helpers above it fix
 * how numbers, rectangles, class names and texts are spelled, so a change in one of them shows in
 * every line that uses it.
 */
#include "platform/igraphics/EditorInspector.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "platform/igraphics/IControls.h"
#include "platform/igraphics/IGraphics.h"
#include "platform/igraphics/IPopupMenu.h"

namespace iplug {
namespace igraphics {

namespace {

// Null gives an empty pair of quotes. A line break is written as backslash and n, because a raw
// one would split the fact over two lines.
std::string Quoted(const char* text) {
  std::string out = "\"";
  for (const char* c = text ? text : ""; *c; ++c) {
    if (*c == '"' || *c == '\\') out += '\\';
    if (*c == '\n') {
      out += "\\n";
      continue;
    }
    out += *c;
  }
  return out + "\"";
}

// Six significant digits, trailing zeros dropped: 0.12345678 becomes 0.123457 and 1.0 becomes 1.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Bounds(const IRECT& r) {
  return Number(r.L) + "," + Number(r.T) + "," + Number(r.R) + "," + Number(r.B);
}

// The control's class without its namespaces, as the layout names it.
std::string ClassName(const IControl& control) {
  const char* mangled = typeid(control).name();
  int status = 0;
  // With a null buffer the demangler allocates its result with malloc, so it is copied into a
  // string and then released with free, which accepts null after a failure.
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

const char* TextOf(const IControl& control) {
  if (auto* text = dynamic_cast<const ITextControl*>(&control)) return text->GetStr();
  return "";
}

// Panels are numbered from 0 until GetPanelMenu returns null. Skipped separators and rows without
// bounds still use up their index, so the numbers printed match the menu's own.
void DescribeMenu(const IPopupMenuControl& control, std::string& out) {
  // Each open panel with the menu it shows: of several sub-menu items only one is open.
  for (int panel = 0; IPopupMenu* menu = control.GetPanelMenu(panel); ++panel) {
    for (int i = 0; i < menu->NItems(); ++i) {
      const IPopupMenu::Item* item = menu->GetItem(i);
      const IRECT bounds = control.GetItemBounds(panel, i);
      if (!item || item->GetIsSeparator() || bounds.W() <= 0.f) continue;
      out += "menu item " + std::to_string(panel) + "." + std::to_string(i) +
             ": bounds=" + Bounds(bounds) + " text=" + Quoted(item->GetText()) +
             " checked=" + (item->GetChecked() ? "1" : "0") +
             " enabled=" + (item->GetEnabled() ? "1" : "0") +
             " submenu=" + (item->GetSubmenu() ? "1" : "0") + "\n";
    }
  }
}

}  // namespace

std::string DescribeEditor(const IGraphics& graphics) {
  std::string out = "editor: width=" + std::to_string(graphics.Width()) +
                    " height=" + std::to_string(graphics.Height()) +
                    " drawscale=" + Number(graphics.GetDrawScale()) +
                    " screenscale=" + Number(graphics.GetScreenScale()) + "\n";
  for (int i = 0; i < graphics.NControls(); ++i) {
    const IControl* control = graphics.GetControl(i);
    if (!control) continue;
    // The index is the position in the graphics object's list, and null entries leave gaps. A
    // control without values reports 0. Hidden controls are listed too, marked by their flag.
    out += "control " + std::to_string(i) + ": class=" + ClassName(*control) +
           " bounds=" + Bounds(control->GetRECT()) +
           " value=" + Number(control->NVals() > 0 ? control->GetValue() : 0.0) +
           " hidden=" + (control->IsHidden() ? "1" : "0") +
           " disabled=" + (control->IsDisabled() ? "1" : "0") +
           " tag=" + std::to_string(control->GetTag()) + " text=" + Quoted(TextOf(*control)) +
           " tooltip=" + Quoted(control->GetTooltip()) + "\n";
  }
  // The resizer is not in the control list, so it needs a line of its own.
  if (const ICornerResizerControl* resizer = graphics.GetCornerResizer())
    out += "resizer: bounds=" + Bounds(resizer->GetRECT()) + "\n";
  if (const IPopupMenuControl* menu = graphics.GetPopupMenuControl()) {
    if (!menu->GetCollapsed()) DescribeMenu(*menu, out);
  }
  if (const ITextEntryControl* entry = graphics.GetTextEntryControl()) {
    if (entry->IsEditing())
      out += "text entry: bounds=" + Bounds(entry->GetRECT()) + " text=" + Quoted(entry->GetStr()) +
             "\n";
  }
  return out;
}

}  // namespace igraphics
}  // namespace iplug
