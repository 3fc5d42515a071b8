// Keeps the library non-empty while its folder fills.
namespace quorvane { int mediaLibraryAnchor = 0; }
