// Units: the groups parameters are shown in.
#pragma once

#include "platform/vst3/ibstream.h"
#include "platform/vst3/vsttypes.h"

namespace Steinberg::Vst {

inline constexpr UnitID kRootUnitId = 0;
// The root unit already uses ID 0, so "no parent" has to be -1.
inline constexpr UnitID kNoParentUnitId = -1;
inline constexpr ProgramListID kNoProgramListId = -1;
inline constexpr int32 kAllProgramInvalid = -1;

struct UnitInfo {
  UnitID id;
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};
// The name takes 128 two-byte units, 256 bytes, so programListId lands at 4 + 4 + 256 = 264.
static_assert(sizeof(UnitInfo) == 268 && alignof(UnitInfo) == 4 &&
              offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);

// Callers reach these methods by their position in the virtual table. Reordering, inserting or
// removing one breaks every binary built against the interface.
class IUnitInfo : public FUnknown {
 public:
  virtual int32 getUnitCount() = 0;
  virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 getProgramListCount() = 0;
  virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
  // As a parameter, String128 is just a pointer: the callee writes into the caller's buffer, which
  // must hold 128 units, and the compiler does not check that.
  virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                 String128 attributeValue) = 0;
  // The answer is a tresult, so compare it with a result code instead of testing it like a bool.
  virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                      String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unitId) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                               UnitID& unitId) = 0;
  // The first argument carries either kind of ID; both are int32, so the compiler cannot catch a
  // mix-up.
  virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
  Q3_DECLARE_IID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
};

}  // namespace Steinberg::Vst
