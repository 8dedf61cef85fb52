// The screen while the printer keeps the program waiting (a printer command
// that reads slowly, has stopped reading or has not ended yet): the break
// key shows the program-stop box (Enter goes on, a second break or Esc ends
// the program), Ctrl-Esc asks the listing to end after its current page,
// and every other key is read and lost, as keys typed while the listing
// prints are.
#pragma once

namespace tq {

class Engine;

void InstallPrinterWatch(Engine& engine);
void RemovePrinterWatch();

// True, once, when Ctrl-Esc was typed while the printer kept the program
// waiting since the last ForgetPrinterCancel.
bool TakePrinterCancel();
void ForgetPrinterCancel();

}  // namespace tq
