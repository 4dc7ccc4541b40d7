# With KX_SANITIZE every target is built with ASan + UBSan; UBSan findings abort so ctest sees them.
if(KX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
