# Warning, strictness and sanitizer flags. Every target of the project links this interface privately.

add_library(tornvale_compiler_options INTERFACE)
if(MSVC)
  # Microsoft's compiler (the Windows build): the sources are UTF-8 (they hold Persian texts), the language as
  # the standard has it, and its fourth warning level.
  target_compile_options(tornvale_compiler_options INTERFACE /W4 /utf-8 /permissive- /Zc:__cplusplus)
  if(TORNVALE_WERROR)
    target_compile_options(tornvale_compiler_options INTERFACE /WX)
  endif()
else()
  target_compile_options(tornvale_compiler_options INTERFACE -Wall -Wextra -Wnon-virtual-dtor)
  # A target whose generated code shadows by design (the QML compiler's output) sets TORNVALE_NO_SHADOW_WARNINGS.
  set(_tornvale_shadow_check $<NOT:$<BOOL:$<TARGET_PROPERTY:TORNVALE_NO_SHADOW_WARNINGS>>>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's spelling; Clang has no "=local" form.
    target_compile_options(tornvale_compiler_options INTERFACE $<${_tornvale_shadow_check}:-Wshadow=local>)
  elseif(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(tornvale_compiler_options INTERFACE $<${_tornvale_shadow_check}:-Wshadow-uncaptured-local>)
  endif()
  if(TORNVALE_WERROR)
    target_compile_options(tornvale_compiler_options INTERFACE -Werror)
  endif()
endif()

# Qt's strict mode: no implicit conversions between byte strings and QString or QUrl, no narrowing in
# connections, no Q_FOREACH, and string concatenation through QStringBuilder.
target_compile_definitions(tornvale_compiler_options INTERFACE
  QT_NO_KEYWORDS
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_FOREACH
  QT_USE_QSTRINGBUILDER
)

if(TORNVALE_FUZZ)
  # Coverage for libFuzzer on every target; the harnesses link its driver (-fsanitize=fuzzer) themselves.
  # clang 14's check of indirect calls' function types (-fsanitize=function) breaks code generation for
  # coroutines ("Cannot represent a difference across sections"); the rest of UBSan stays.
  set(_tornvale_fuzz -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-sanitize-recover=undefined
    -fno-omit-frame-pointer)
  target_compile_options(tornvale_compiler_options INTERFACE ${_tornvale_fuzz})
  target_link_options(tornvale_compiler_options INTERFACE -fsanitize=address,undefined)
endif()

if(TORNVALE_SANITIZE)
  # Without the vptr check: the web engine's objects come from code built without run-time type
  # information, and any call on them (a walk of a window's object tree) reads as a broken object.
  set(_tornvale_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  target_compile_options(tornvale_compiler_options INTERFACE ${_tornvale_san})
  target_link_options(tornvale_compiler_options INTERFACE ${_tornvale_san})
endif()
