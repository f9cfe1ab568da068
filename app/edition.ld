/* Added to ld's own script for the editions (app/CMakeLists.txt). */

/* No unwind tables: the editions throw nothing, link no unwinder, and leave
   out crtbegin.o, the one object that would register the tables (with a libgcc
   DLL found in the process). */
SECTIONS
{
  /DISCARD/ : { *(.eh_frame*) }
}
INSERT BEFORE .data;

/* app/runtime_start.cpp applies no pseudo relocation: there must be none. */
ASSERT(__RUNTIME_PSEUDO_RELOC_LIST__ == __RUNTIME_PSEUDO_RELOC_LIST_END__,
       "pseudo relocations (data imported from a DLL), which the editions' start-up does not apply")
