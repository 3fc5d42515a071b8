// Keeps the library non-empty while its folders fill.
namespace quorvane { int coreLibraryAnchor = 0; }
