/* Added to ld's own script for the editions (app/CMakeLists.txt). */

/* They throw nothing and link no unwinder, so the runtime's unwind tables are
   never read: crtbegin.o registers them only with a libgcc DLL already in the
   process, which a static program never loads. Its own and crtend.o's (the
   list's end) are kept, so that what it would register is still a whole list. */
SECTIONS
{
  /DISCARD/ : { EXCLUDE_FILE(*crtbegin.o *crtend.o) *(.eh_frame*) }
}
INSERT BEFORE .data;

/* app/runtime_start.cpp applies no pseudo relocation: there must be none. */
ASSERT(__RUNTIME_PSEUDO_RELOC_LIST__ == __RUNTIME_PSEUDO_RELOC_LIST_END__,
       "pseudo relocations (data imported from a DLL), which the editions' start-up does not apply")
