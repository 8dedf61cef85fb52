#include <cstdint>
#include <initializer_list>

#include "app/program.h"
#include "screen/engine.h"

namespace tq {

void AcceptWithAlerts(Engine& e, std::initializer_list<int> alerted) {
  e.ClearAlerts();
  for (const int key : alerted) e.Alert(key);
  e.Accept();
}

void ShowWhyOver(Program& p) {
  Engine& e = p.engine;
  e.StoreCompletedField();
  // The about screen sets RECORD_ACTION when it is left forwards.
  const int16_t saved_action = p.record_action;
  WHY(p);
  p.record_action = saved_action;
  e.SelectRelative(0);
}

void CompleteAllFields(Engine& e) {
  e.StoreFields();
  e.SelectRelative(0);
  e.CompleteMode();
}

}  // namespace tq
