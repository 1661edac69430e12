# Writes OUTPUT: a C++ source with the files of INPUT_DIR as a table of name → text, so the
# program carries its local pages (served under the res scheme).
file(GLOB files "${INPUT_DIR}/*")
list(SORT files)
set(body "")
foreach(path ${files})
  get_filename_component(name "${path}" NAME)
  file(READ "${path}" text)
  string(APPEND body "    {\"${name}\", R\"vumo_page(${text})vumo_page\"},\n")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from resources/pages by cmake/EmbedFiles.cmake.\n#include \"app/local_pages.h\"\n\nnamespace app {\n\nconst std::map<std::string, std::string>& BuiltInPages() {\n  static const std::map<std::string, std::string> pages = {\n${body}  };\n  return pages;\n}\n\n}  // namespace app\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUTPUT}.new" "${OUTPUT}")
