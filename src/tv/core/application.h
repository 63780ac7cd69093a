#pragma once
// The application object a program derives from.

#include "tv/core/program.h"

namespace tv {

class TApplication : public TProgram {
 public:
  explicit TApplication(StatusLineMaker statusLine = &TProgram::InitStatusLine,
                        MenuBarMaker menuBar = &TProgram::InitMenuBar,
                        DeskTopMaker deskTop = &TProgram::InitDeskTop);
  ~TApplication() override;
};

}  // namespace tv
