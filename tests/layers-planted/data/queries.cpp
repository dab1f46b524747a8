// The same query where it belongs passes.
const char *kAllowed = "select Title FROM tbMain where ID = ?";
