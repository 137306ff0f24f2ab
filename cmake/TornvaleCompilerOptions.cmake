# Warning and sanitizer flags shared by every target of the project.

add_library(tornvale_compiler_options INTERFACE)
target_compile_options(tornvale_compiler_options INTERFACE -Wall -Wextra -Wshadow=local -Wnon-virtual-dtor)
if(TORNVALE_WERROR)
  target_compile_options(tornvale_compiler_options INTERFACE -Werror)
endif()
target_compile_definitions(tornvale_compiler_options INTERFACE QT_NO_KEYWORDS)

if(TORNVALE_SANITIZE)
  set(_tornvale_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_compile_options(tornvale_compiler_options INTERFACE ${_tornvale_san})
  target_link_options(tornvale_compiler_options INTERFACE ${_tornvale_san})
endif()
