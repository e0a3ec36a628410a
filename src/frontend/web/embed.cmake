# Writes OUT: the page and the script of the web host as C++ string views,
# so that the server carries them in its binary.
file(READ ${PAGE} page)
file(READ ${SCRIPT} script)
file(WRITE ${OUT} "// Made by embed.cmake from page.html and app.js.\n"
     "#include \"frontend/web/page.h\"\n"
     "namespace frontend::web {\n"
     "const std::string_view kPage = R\"PBASSET(${page})PBASSET\";\n"
     "const std::string_view kAppScript = R\"PBASSET(${script})PBASSET\";\n"
     "}  // namespace frontend::web\n")
