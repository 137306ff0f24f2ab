#pragma once

// The router's scripts (/system/script) and their run command, as RouterOS keeps and runs them:
// - add and set need the write policy; an added script is owned by the logged-in account, has run-count 0 and,
//   without a policy, RouterOS's default one; a name another script has is refused (simNameTakenMessage); so is a
//   policy the account lacks ("not enough permissions (9): ..." naming it) or one RouterOS does not know;
//   run-count, last-started and invalid are read-only; "invalid" says whether the source reads (sim_script_source.h);
// - run takes the script by "=.id=" or "=number=" (its place in the menu from 0, an id, or a name). The running
//   account must hold every policy of the script unless it has dont-require-permissions (else
//   simNoPermissionMessage); a source that does not read is refused with its syntax error and nothing runs.
//   Otherwise run-count grows, last-started is now, and the statements run in order through the router's
//   dispatch with the script's policies: each with the checks and effects of the same command from the API. A
//   find that selects nothing makes its statement do nothing. The first statement refused ends the run with its
//   refusal; what the statements before it did stays done.

#include "sim_table.h"

#include <QString>

class SimRouter;

inline const QString simScriptsPath = QStringLiteral("/system/script");
inline const QString simScriptDefaultPolicy =
    QStringLiteral("ftp,reboot,read,write,policy,test,password,sniff,sensitive,romon");

namespace sim_menus {
SimTableDefinition scripts();
} // namespace sim_menus

// Adds /system/script and its commands.
void addSimScripts(SimRouter &router);
