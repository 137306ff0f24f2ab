# Precompiled headers: the Qt, QCoro, GoogleTest and standard headers that nearly every file includes are
# compiled once for a family of targets instead of once for each file. Only outside headers go in, so an edit of
# the project's own headers rebuilds no more than it did without them. A target of a family takes the family's
# header from the target that compiles it (REUSE_FROM); the compiler uses it only where the flags that matter
# are the same, and otherwise reads the headers as usual.
option(TORNVALE_PRECOMPILED_HEADERS "Precompile the common outside headers (Qt, QCoro, GoogleTest)" ON)

set(TORNVALE_PCH_APPLICATION
  <algorithm> <functional> <memory> <optional>
  <QCoroTask> <QDateTime> <QHash> <QList> <QObject> <QPointer> <QRegularExpression> <QSet> <QString>
  <QStringList> <QVariant>)
set(TORNVALE_PCH_QML ${TORNVALE_PCH_APPLICATION}
  <QAbstractListModel> <QQmlEngine> <QtQml/qqmlregistration.h>)
set(TORNVALE_PCH_TESTS ${TORNVALE_PCH_APPLICATION}
  <gtest/gtest.h> <QCoreApplication> <QFile> <QTemporaryDir>)

# Compiles `headers` (one of the lists above) for `target`.
function(tornvale_precompile_headers target headers)
  if(TORNVALE_PRECOMPILED_HEADERS AND NOT TORNVALE_FUZZ)
    target_precompile_headers(${target} PRIVATE ${${headers}})
  endif()
endfunction()

# Gives each target the precompiled header of `donor`, which it must link (so it sees the same headers).
function(tornvale_reuse_precompiled_headers donor)
  if(TORNVALE_PRECOMPILED_HEADERS AND NOT TORNVALE_FUZZ)
    foreach(target IN LISTS ARGN)
      target_precompile_headers(${target} REUSE_FROM ${donor})
    endforeach()
  endif()
endfunction()
