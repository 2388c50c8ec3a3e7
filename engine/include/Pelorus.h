#pragma once

// Pelorus, the WISPr engine library: the whole public interface. A host program links the library
// (pkg-config "pelorus", or the CMake package "Pelorus") and includes this header or the ones
// below. It hands the engine its keys, probe address, management server values, download limit
// and log file through these classes and functions.
//
// Waiting for results: the engine has no thread of its own. Results of a login, logoff or upgrade
// check (the WISPrEngineObserver calls, the UpgradeEvent_Callback events) come on the thread that
// started it, and only while that thread serves the engine: a plain program waits with
// Pelorus_RunUntil(condition, seconds); a program with its own event loop watches Pelorus_EventFd()
// for reading and calls Pelorus_Dispatch() (PelorusRunLoop.h). Use each engine object from one
// thread. (A logoff with nothing to log off answers OnLogoff(0) at once, inside the call.)
//
// Inside a callback a host may read results and start the next login, logoff or check; it must
// not destroy the engine object that is calling, must not call Pelorus_RunUntil or
// Pelorus_Dispatch, and should return soon.
//
// The rules file (NSWISPrEngine::SetPhonebook) is written from readable XML by the installed tool
// `pelorus-rules`; its layout is described in share/doc/pelorus/rules-file.txt.
#include "CUpgradeController.h"
#include "NSWISPrEngine.h"
#include "PelorusLog.h"
#include "PelorusRunLoop.h"
#include "WISPrEngineObserver.h"
#include "WISPrEngineSettings.h"
