// Test-only: a private interface the editor view answers so that a test host can read what the
// editor shows (a VST3 host has no access to the controls). No real host asks for it.
#pragma once

#include <string>

#include "platform/vst3/funknown.h"

namespace iplug {
namespace igraphics {

class IGraphics;

class IEditorInspector : public Steinberg::FUnknown {
 public:
  // Writes the editor's description (DescribeEditor below) into buffer, at most size - 1
  // characters and a terminating zero; returns the length of the whole description. A null
  // buffer or size 0 only asks for the length. 0 while no editor is open.
  virtual Steinberg::int32 describeEditor(char* buffer, Steinberg::int32 size) = 0;
  Q3_DECLARE_IID(0x7A3C51E2, 0x4B8D4F09, 0x9E61C2D4, 0x0F3B8A75);
};

// One line per fact, each "key: field=value ...", texts in double quotes with \" and \\:
//   editor: width=624 height=500 drawscale=1 screenscale=1
//   control <index>: class=<C> bounds=<L>,<T>,<R>,<B> value=<v> hidden=<0|1> disabled=<0|1>
//                    tag=<tag> text="..." tooltip="..."
//   resizer: bounds=...
//   menu item <panel>.<index>: bounds=... text="..." checked=<0|1> enabled=<0|1> submenu=<0|1>
//   text entry: bounds=... text="..."
// Bounds in unscaled editor pixels. Menu items and the text entry only while they are shown.
std::string DescribeEditor(const IGraphics& graphics);

}  // namespace igraphics
}  // namespace iplug
