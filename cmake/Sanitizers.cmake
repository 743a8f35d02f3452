# Applies TAVREL_SANITIZE to everything built below the root.
if(TAVREL_SANITIZE)
  add_compile_options(-fsanitize=${TAVREL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TAVREL_SANITIZE})
  if(TAVREL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
