# Writes the key-binding JSON as a C++ raw string constant.
file(READ ${INPUT} _json)
file(WRITE ${OUTPUT} "extern const char* const kTXTextToolKeyBindingJSON;\nconst char* const kTXTextToolKeyBindingJSON = R\"plexa(${_json})plexa\";\n")
