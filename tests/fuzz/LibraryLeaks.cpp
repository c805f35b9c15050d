// LeakSanitizer reads its suppressions from here in every binary that links this file, so the
// fuzzers and the sanitizer build of the corpus tests agree on them without a file to point to.
//
// libsndfile 1.2.0 leaks libvorbis 1.3.7's stream headers (about 11 KB) when an Ogg file's
// headers read but its stream does not: a cut or broken Ogg Vorbis file. Nothing the program
// calls can free them; the leak is the libraries' own, and only that one is let through.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:vorbis_info_init\n";
}
