/*
 * Hands the three maker functions to TProgram and adds no behaviour.
 */
#include "tv/core/application.h"

namespace tv {

TApplication::TApplication(StatusLineMaker statusLine, MenuBarMaker menuBar, DeskTopMaker deskTop)
    : TProgram(statusLine, menuBar, deskTop) {}

TApplication::~TApplication() = default;

}  // namespace tv
