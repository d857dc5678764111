// Messages: the texts that vidlo-csv and vidlo-rules both print, byte for
// byte the same in both. Each is a printf format; the comment names its
// arguments. A text only one program prints stays in that program.
#ifndef VIDLO_TOOLS_MESSAGES_H
#define VIDLO_TOOLS_MESSAGES_H

namespace messages {

// The option as written.
constexpr char kUnknownOption[] = "Neznamy parametr %s\n";
// The option, which is the last argument.
constexpr char kMissingValue[] = "Chybi hodnota parametru %s\n";
// The option (a flag), given as --name=value.
constexpr char kUnexpectedValue[] = "Parametr %s nema hodnotu\n";
// The value, the option, what the option accepts.
constexpr char kBadValue[] = "Neplatna hodnota %s parametru %s (%s)\n";
// The option given, the option it needs.
constexpr char kOptionNeeds[] = "Parametr %s lze pouzit jen s parametrem %s\n";
// The output path.
constexpr char kOutputIsInput[] = "Vystupni soubor %s je totozny se vstupnim souborem\n";
// No arguments.
constexpr char kStdoutFailed[] = "Chyba pri zapisu na standardni vystup\n";
// No arguments.
constexpr char kNoMemory[] = "Nelze alokovat dostatek pameti\n";

}  // namespace messages

#endif  // VIDLO_TOOLS_MESSAGES_H
