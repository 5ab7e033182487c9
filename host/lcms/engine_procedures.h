// The 115 procedures of "TIZInterface2" in slot order: 13 real ones serving the current
// engine, and 102 that answer "unim" and touch nothing.
#pragma once

namespace tavhost {

class EngineCore;

// The procedure of a slot, or null past the last slot.
void* EngineProcedure(unsigned slot);
// The engine the procedures serve, or null (set by LcmsEngine as instances come and go).
void SetCurrentEngineCore(EngineCore* core);

}  // namespace tavhost
