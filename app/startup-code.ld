/* The program's start-up and exit stubs (.init, .fini) and its lazy-binding stubs (.plt) run at
   every launch. By default they come after all the other code, so the kernel mapped a run of the
   program's least used code around them; placed before it, they share the pages of the entry
   point and the first screen's code. The rest of the default layout stays as it is. */
SECTIONS {
  .init : { KEEP(*(SORT_NONE(.init))) }
  .fini : { KEEP(*(SORT_NONE(.fini))) }
  .plt : { *(.plt) }
} INSERT BEFORE .text;
