// Two pieces of the MinGW-w64 runtime's start-up that the editions do without,
// each of them kept only for its error message, which a program with no
// console could not show anyway: some 2,300 bytes of code, the C runtime's
// fprintf with them.
//
// Plain code, not the link-time optimiser's: the runtime's start-up refers to
// these only at the link. No stack cookie: they run before the guard is drawn.

extern "C" {

// The runtime's own patches the references to data imported from a DLL that
// the linker could not resolve (pseudo relocations). A static program that
// imports only functions has none, which app/edition.ld checks at the link.
void _pei386_runtime_relocator() {}

// Asked what to do about a failed math function: the runtime's own writes the
// case to stderr and leaves it to the default, as this does.
int _matherr(struct _exception*) { return 0; }

}  // extern "C"
