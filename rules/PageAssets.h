// PageAssets: the style and the script of the html page, embedded at build
// time from rules/page.css and rules/page.js (see EmbedText.cmake).
//
// Each is the file's bytes followed by a terminating '\0'; the files hold no
// '\0' of their own, so the strings are the files whole.
#ifndef VIDLO_RULES_PAGEASSETS_H
#define VIDLO_RULES_PAGEASSETS_H

extern const char kPageStyle[];
extern const char kPageScript[];

#endif  // VIDLO_RULES_PAGEASSETS_H
