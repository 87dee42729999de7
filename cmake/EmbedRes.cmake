# Writes a source that puts a compiled resource file into the ELF section ".rsrc" of the object
# it is linked into (cmake -DRES=<file.res> -DOUT=<file.cpp> -P EmbedRes.cmake).
file(MD5 ${RES} hash)
file(WRITE ${OUT} "// Generated from ${RES}: the module's resources, read by FindResource.\n"
  "__asm__(\".pushsection .rsrc,\\\"\\\",@progbits\\n\"\n"
  "        \".balign 4\\n\"\n"
  "        \"# ${hash}\\n\"\n"
  "        \".incbin \\\"${RES}\\\"\\n\"\n"
  "        \".popsection\\n\");\n")
