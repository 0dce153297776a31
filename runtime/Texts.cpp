/*
 * Holds the program's texts in fourteen languages and picks the one in use. Each language is a
 * constant table indexed by TextId, and a build-time check proves the listed tables full and in
 * order, so a lookup is a plain array access. SetLanguage turns a list of system language names
 * into a table and stores it in g_table, the one piece of changing state, which Text and Language
 * read. TextIn and Languages go to the tables directly and ignore that choice.
 * EnvironmentLanguages supplies a list in the form SetLanguage takes. Until SetLanguage runs, the
 * Japanese table is in use.
 */
#include "runtime/Texts.h"

#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>

namespace pw {

namespace {

// The length of each table, taken from the TextId enum itself. A new id makes the arrays longer at
// once, and the build then fails until each listed table has its text. This counts on Count
// standing after the last real id, with the ids numbered from 0 without gaps.
constexpr std::size_t kCount = std::size_t(TextId::Count);

// Pairs a text with the id it belongs to. The id is not needed to find the text, since the
// position does that; it lets Complete prove the position right and shows a reader of a table
// which text is which.
struct Entry {
    // Read only by Complete. Text and TextIn go by position and never look at it, so without the
    // build-time check a swapped pair of entries would simply show the wrong words.
    TextId id;
    // Points to a string literal, so it stays valid for the whole run and nobody frees it. Plain
    // pointers also let the tables be constexpr, on which the build-time check depends.
    const char* text;
};

// One language. The tables are constants and are handed round by address, so equal pointers mean
// the same language; Language relies on this to find the current one. Copying a Table and pointing
// g_table at the copy would break that search.
struct Table {
    // The exact spelling that ByCode, TextIn and Language use, capitals included. TableFor cuts
    // the region off a system's name before it searches, so it finds "de" this way but not
    // "pt-BR", "zh-CN" or "zh-TW"; it names those three tables itself. A further table with a
    // region in its code needs such a line there too.
    const char* code;
    const char* name;  // the language's name for itself
    // Element n holds the text of the TextId with value n. A list with too few entries is accepted
    // by std::array, which fills the rest with zero ids and null texts, so it is Complete and not
    // the type that catches a forgotten text. One entry too many does not compile.
    std::array<Entry, kCount> entries;
};

// Each entry names its id, so a table that misses one, has one twice or has them out
// of order does not build (see the static_assert below).
constexpr bool Complete(const Table& table) {
    // Walks position and id side by side. With three ids 0, 1, 2, a table holding 0, 2 fails at i
    // = 1 because it finds 2 there; one holding 0, 1, 1 fails at i = 2. Running through to the end
    // therefore proves that each id is there once and in its place.
    for (std::size_t i = 0; i < kCount; ++i) {
        const Entry& e = table.entries[i];
        // The null test has to come before text[0]: reading through a null pointer is not allowed
        // in a constant expression, and at run time it would be undefined. An empty text is
        // refused as well, so callers of Text can count on at least one character.
        if (std::size_t(e.id) != i || e.text == nullptr || e.text[0] == '\0') return false;
    }
    // ByCode compares against code and Languages hands out both strings. A null code would make
    // the comparison with a string_view undefined, so neither may be left out.
    return table.code != nullptr && table.name != nullptr;
}

using T = TextId;

// clang-format off
constexpr Table kJapanese{"ja", "日本語", {{
    {T::Decorate, "飾り付け"},
    {T::FreePlacement, "配置Ｆｒｅｅ"},
    {T::SceneType, "種類"},
    {T::Tree, "ツリー"},
    {T::Wreath, "リース"},
    {T::Options, "オプション"},
    {T::Size, "大きさ"},
    {T::SizeAuto, "自動"},
    {T::Size1, "1倍"},
    {T::Size2, "2倍"},
    {T::Size3, "3倍"},
    {T::Size4, "4倍"},
    {T::HideInFullScreen, "全画面表示中は隠す"},
    {T::StartWithDesktop, "ログイン時に起動"},
    {T::ReduceMotion, "動きを減らす"},
    {T::MotionAuto, "自動"},
    {T::MotionOn, "オン"},
    {T::MotionOff, "オフ"},
    {T::TrayIcon, "トレイにアイコンを表示"},
    {T::About, "バージョン情報"},
    {T::Exit, "終了"},
    {T::Tidy, "かたづける"},
    {T::CloseToolbox, "道具箱を閉じる"},
    {T::TidyQuestion, "ツリーにある飾りを全て箱に戻しますか？"},
    {T::AboutTitle, "バージョン情報"},
    {T::AboutNotice, "A desktop tree for the holidays."},
    {T::SaveFailed, "設定を保存できませんでした。"},
    {T::SaveNotReadWhole, "ファイルがプログラムの読み込める大きさを超えているため、そのままにしてあります。設定を保存するには、ファイルを小さくしてください。"},
    {T::SaveCouldNotRead, "ファイルを読み込めなかったため、そのままにしてあります。"},
    {T::SaveUnreadAtStart, "プログラムの起動時に読み込めなかったため、今回は置き換えません。使うにはプログラムを起動し直してください。"},
    {T::SaveNoFolder, "設定を置くフォルダーがシステムから得られません。"},
    {T::SaveFileInUse, "このファイルは別の Pinewick が使っています。"},
    {T::AutostartOnFailed, "ログイン時に起動するようにできませんでした。"},
    {T::AutostartOffFailed, "ログイン時の起動を止められませんでした。"},
    {T::Yes, "はい(Y)"},
    {T::No, "いいえ(N)"},
    {T::Ok, "OK"},
    {T::HelpUsage, "使い方:"},
    {T::HelpIntro, "デスクトップに立つ、飾り付けのできるクリスマスツリーです。ツリーを右クリック\n"
                   "するとメニューが開きます。「終了」で場面を保存して終わります。道具箱が開いて\n"
                   "いるときは、先に「道具箱を閉じる」で閉じてください。"},
    {T::HelpDate, "今日の日付をこの月日とする（1224 はクリスマス・イブ）。\n雪が降るのは 1210 から 1225 まで"},
    {T::HelpSettings, "場面を FILE だけに読み書きする"},
    {T::HelpQuit, "実行中の Pinewick に場面を保存して終わるよう頼み、終わる"},
    {T::HelpHelp, "このヘルプを表示して終わる"},
    {T::HelpVersion, "バージョンを表示して終わる"},
    {T::HelpTreeMenu, "ツリーのメニュー（ツリーを右クリック）:"},
    {T::HelpBoxMenu, "道具箱が開いているときのメニュー:"},
    {T::HelpLanguages, "メニューはユーザーの言語で表示されます（表のない言語では英語）:"},
    {T::HelpKept, "場面は設定ファイル pinewick.ini に保存されます:"},
    {T::HelpSettingsPlace, "$XDG_CONFIG_HOME/pinewick/（既定では ~/.config/pinewick/）にファイルがあれば\n"
                           "そこ、なければプログラムと同じフォルダー。プログラムのフォルダーに保存でき\n"
                           "ないときはユーザーごとのフォルダーに保存します。--settings FILE を付けると\n"
                           "FILE だけを使います。\n"},
    {T::HelpPlaceInstalled, "%APPDATA%\\Pinewick フォルダー。--settings FILE を付けると FILE だけを使います。\n"},
    {T::HelpPlacePortable, "プログラムと同じフォルダー。そこに保存できないときは %APPDATA%\\Pinewick\n"
                            "に保存します。--settings FILE を付けると FILE だけを使います。\n"},
    {T::HelpPlaceInstalledXdg, "$XDG_CONFIG_HOME/pinewick/（既定では ~/.config/pinewick/）だけ。\n"
                               "--settings FILE を付けると FILE だけを使います。\n"},
}}};

// Reached by the code "en", by the written-out name "English", and as SetLanguage's fallback when
// a language was named but has no table, as with "sv_SE"; HelpLanguages tells the user of that
// fallback. The help texts carry their own line breaks, and the place texts end with one while
// HelpIntro does not. Some contain %APPDATA%, so print them as data and never as a printf format,
// where %A would ask for an argument.
constexpr Table kEnglish{"en", "English", {{
    {T::Decorate, "Decorate"},
    {T::FreePlacement, "Free placement"},
    {T::SceneType, "Scene"},
    {T::Tree, "Tree"},
    {T::Wreath, "Wreath"},
    {T::Options, "Options"},
    {T::Size, "Size"},
    {T::SizeAuto, "Automatic"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Hide during full-screen programs"},
    {T::StartWithDesktop, "Start at login"},
    {T::ReduceMotion, "Reduce motion"},
    {T::MotionAuto, "Automatic"},
    {T::MotionOn, "On"},
    {T::MotionOff, "Off"},
    {T::TrayIcon, "Show an icon in the tray"},
    {T::About, "About Pinewick"},
    {T::Exit, "Exit"},
    {T::Tidy, "Tidy up"},
    {T::CloseToolbox, "Close the toolbox"},
    {T::TidyQuestion, "Put every ornament on the tree back into the box?"},
    {T::AboutTitle, "About Pinewick"},
    {T::AboutNotice, "A desktop tree for the holidays."},
    {T::SaveFailed, "Pinewick could not save its settings."},
    {T::SaveNotReadWhole, "The file is longer than the program reads, so it is left as it is. Make it smaller to save the settings."},
    {T::SaveCouldNotRead, "The file could not be read, so it is left as it is."},
    {T::SaveUnreadAtStart, "It could not be read when the program started, so this run does not replace it. Start the program again to use it."},
    {T::SaveNoFolder, "The system gives no folder for settings."},
    {T::SaveFileInUse, "Another copy of the program uses this file."},
    {T::AutostartOnFailed, "Pinewick could not be set to start at login."},
    {T::AutostartOffFailed, "Pinewick could not be kept from starting at login."},
    {T::Yes, "Yes"},
    {T::No, "No"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Usage:"},
    {T::HelpIntro, "A decorated Christmas tree that stands on your desktop. Right-click the tree\n"
                   "for its menu; \"Exit\" saves the scene and quits. While the toolbox is open,\n"
                   "close it first: \"Close the toolbox\"."},
    {T::HelpDate, "take this as today's date (month, day): 1224 is Christmas\nEve; snow falls from 1210 to 1225"},
    {T::HelpSettings, "keep the scene in FILE alone, read and written"},
    {T::HelpQuit, "ask the running copy to save its scene and end, then exit"},
    {T::HelpHelp, "show this help and exit"},
    {T::HelpVersion, "show the version and exit"},
    {T::HelpTreeMenu, "The tree's menu (right-click the tree):"},
    {T::HelpBoxMenu, "While the toolbox is open:"},
    {T::HelpLanguages, "The menus are in the user's language where it has a table, else in English:"},
    {T::HelpKept, "The scene is kept in the settings file pinewick.ini:"},
    {T::HelpSettingsPlace, "$XDG_CONFIG_HOME/pinewick/ (by default ~/.config/pinewick/) when the file is\n"
                           "there, otherwise beside the program; a save that the program's folder will not\n"
                           "take goes to the per-user folder. With --settings FILE the run uses FILE alone.\n"},
    {T::HelpPlaceInstalled, "in %APPDATA%\\Pinewick. With --settings FILE the run uses FILE alone.\n"},
    {T::HelpPlacePortable, "beside pinewick.exe; a save that the program's folder will not take goes to\n"
                            "%APPDATA%\\Pinewick. With --settings FILE the run uses FILE alone.\n"},
    {T::HelpPlaceInstalledXdg, "$XDG_CONFIG_HOME/pinewick/ (by default ~/.config/pinewick/) and nowhere else.\n"
                               "With --settings FILE the run uses FILE alone.\n"},
}}};

// Serves all German regions: "de_DE.UTF-8" and "de-AT" are both cut to "de" before the search.
// HelpIntro runs to four lines here against three in English, so code that prints the help must
// not count on a fixed number of lines. The quotation marks inside the texts are typographic; a
// plain one would end the literal unless escaped, as the English table does.
constexpr Table kGerman{"de", "Deutsch", {{
    {T::Decorate, "Schmücken"},
    {T::FreePlacement, "Frei platzieren"},
    {T::SceneType, "Motiv"},
    {T::Tree, "Baum"},
    {T::Wreath, "Kranz"},
    {T::Options, "Optionen"},
    {T::Size, "Größe"},
    {T::SizeAuto, "Automatisch"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Bei Vollbild ausblenden"},
    {T::StartWithDesktop, "Bei Anmeldung starten"},
    {T::ReduceMotion, "Bewegung reduzieren"},
    {T::MotionAuto, "Automatisch"},
    {T::MotionOn, "Ein"},
    {T::MotionOff, "Aus"},
    {T::TrayIcon, "Symbol im Infobereich anzeigen"},
    {T::About, "Info"},
    {T::Exit, "Beenden"},
    {T::Tidy, "Aufräumen"},
    {T::CloseToolbox, "Werkzeugkasten schließen"},
    {T::TidyQuestion, "Allen Schmuck vom Baum zurück in den Kasten legen?"},
    {T::AboutTitle, "Info über Pinewick"},
    {T::AboutNotice, "Ein Baum für die Festtage."},
    {T::SaveFailed, "Die Einstellungen konnten nicht gespeichert werden."},
    {T::SaveNotReadWhole, "Die Datei ist länger, als das Programm liest, und bleibt daher unverändert. Verkleinern Sie sie, um die Einstellungen zu speichern."},
    {T::SaveCouldNotRead, "Die Datei konnte nicht gelesen werden und bleibt daher unverändert."},
    {T::SaveUnreadAtStart, "Sie konnte beim Programmstart nicht gelesen werden und wird daher jetzt nicht ersetzt. Starten Sie das Programm neu, um sie zu verwenden."},
    {T::SaveNoFolder, "Das System nennt keinen Ordner für Einstellungen."},
    {T::SaveFileInUse, "Eine andere Instanz des Programms verwendet diese Datei."},
    {T::AutostartOnFailed, "Pinewick konnte nicht so eingerichtet werden, dass es bei der Anmeldung startet."},
    {T::AutostartOffFailed, "Der Start von Pinewick bei der Anmeldung konnte nicht abgeschaltet werden."},
    {T::Yes, "Ja"},
    {T::No, "Nein"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Aufruf:"},
    {T::HelpIntro, "Ein geschmückter Weihnachtsbaum, der auf dem Desktop steht. Ein Rechtsklick auf\n"
                   "den Baum öffnet sein Menü; „Beenden“ speichert die Szene und beendet das\n"
                   "Programm. Ist der Werkzeugkasten offen, schließen Sie ihn zuerst:\n"
                   "„Werkzeugkasten schließen“."},
    {T::HelpDate, "dieses Datum als heute nehmen (Monat, Tag): 1224 ist\nHeiligabend; Schnee fällt von 1210 bis 1225"},
    {T::HelpSettings, "die Szene nur in FILE lesen und schreiben"},
    {T::HelpQuit, "das laufende Pinewick die Szene speichern und enden lassen"},
    {T::HelpHelp, "diese Hilfe anzeigen und beenden"},
    {T::HelpVersion, "die Version anzeigen und beenden"},
    {T::HelpTreeMenu, "Das Menü des Baums (Rechtsklick auf den Baum):"},
    {T::HelpBoxMenu, "Bei offenem Werkzeugkasten:"},
    {T::HelpLanguages, "Die Menüs erscheinen in der Sprache des Benutzers, sonst auf Englisch:"},
    {T::HelpKept, "Die Szene steht in der Einstellungsdatei pinewick.ini:"},
    {T::HelpSettingsPlace, "in $XDG_CONFIG_HOME/pinewick/ (standardmäßig ~/.config/pinewick/), wenn die\n"
                           "Datei dort liegt, sonst neben dem Programm; nimmt der Programmordner nichts\n"
                           "an, wird im Benutzerordner gespeichert. Mit --settings FILE gilt nur FILE.\n"},
    {T::HelpPlaceInstalled, "in %APPDATA%\\Pinewick. Mit --settings FILE gilt nur FILE.\n"},
    {T::HelpPlacePortable, "neben pinewick.exe; nimmt der Programmordner nichts an, wird in\n"
                            "%APPDATA%\\Pinewick gespeichert. Mit --settings FILE gilt nur FILE.\n"},
    {T::HelpPlaceInstalledXdg, "nur in $XDG_CONFIG_HOME/pinewick/ (standardmäßig ~/.config/pinewick/).\n"
                               "Mit --settings FILE gilt nur FILE.\n"},
}}};

constexpr Table kFrench{"fr", "Français", {{
    {T::Decorate, "Décorer"},
    {T::FreePlacement, "Placement libre"},
    {T::SceneType, "Modèle"},
    {T::Tree, "Sapin"},
    {T::Wreath, "Couronne"},
    {T::Options, "Options"},
    {T::Size, "Taille"},
    {T::SizeAuto, "Automatique"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Masquer en plein écran"},
    {T::StartWithDesktop, "Lancer à l’ouverture de session"},
    {T::ReduceMotion, "Réduire les animations"},
    {T::MotionAuto, "Automatique"},
    {T::MotionOn, "Activé"},
    {T::MotionOff, "Désactivé"},
    {T::TrayIcon, "Afficher une icône dans la zone de notification"},
    {T::About, "À propos de Pinewick"},
    {T::Exit, "Quitter"},
    {T::Tidy, "Tout ranger"},
    {T::CloseToolbox, "Fermer la boîte à outils"},
    {T::TidyQuestion, "Remettre toutes les décorations du sapin dans la boîte\u00a0?"},
    {T::AboutTitle, "À propos de Pinewick"},
    {T::AboutNotice, "Un sapin pour les fêtes."},
    {T::SaveFailed, "Impossible d’enregistrer les paramètres de Pinewick."},
    {T::SaveNotReadWhole, "Le fichier est plus long que ce que le programme lit\u00a0; il est donc laissé tel quel. Réduisez-le pour enregistrer les paramètres."},
    {T::SaveCouldNotRead, "Le fichier n’a pas pu être lu\u00a0; il est donc laissé tel quel."},
    {T::SaveUnreadAtStart, "Il n’a pas pu être lu au démarrage du programme\u00a0; il n’est donc pas remplacé pour l’instant. Redémarrez le programme pour l’utiliser."},
    {T::SaveNoFolder, "Le système n’indique aucun dossier pour les paramètres."},
    {T::SaveFileInUse, "Une autre instance du programme utilise ce fichier."},
    {T::AutostartOnFailed, "Impossible de faire démarrer Pinewick à l’ouverture de session."},
    {T::AutostartOffFailed, "Impossible d’empêcher Pinewick de démarrer à l’ouverture de session."},
    {T::Yes, "Oui"},
    {T::No, "Non"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Usage :"},
    {T::HelpIntro, "Un sapin de Noël décoré qui se tient sur votre bureau. Un clic droit sur le\n"
                   "sapin ouvre son menu ; « Quitter » enregistre la scène et termine. Quand la\n"
                   "boîte à outils est ouverte, fermez-la d’abord : « Fermer la boîte à outils »."},
    {T::HelpDate, "prendre cette date pour aujourd’hui (mois, jour) : 1224\nest la veille de Noël ; il neige de 1210 à 1225"},
    {T::HelpSettings, "lire et écrire la scène dans FILE uniquement"},
    {T::HelpQuit, "demander à Pinewick en cours d’enregistrer et de finir"},
    {T::HelpHelp, "afficher cette aide et quitter"},
    {T::HelpVersion, "afficher la version et quitter"},
    {T::HelpTreeMenu, "Le menu du sapin (clic droit sur le sapin) :"},
    {T::HelpBoxMenu, "Quand la boîte à outils est ouverte :"},
    {T::HelpLanguages, "Les menus sont dans la langue de l’utilisateur, à défaut en anglais :"},
    {T::HelpKept, "La scène est conservée dans le fichier de paramètres pinewick.ini :"},
    {T::HelpSettingsPlace, "dans $XDG_CONFIG_HOME/pinewick/ (par défaut ~/.config/pinewick/) si le fichier\n"
                           "s’y trouve, sinon à côté du programme ; si le dossier du programme refuse\n"
                           "l’enregistrement, il va dans le dossier de l’utilisateur. Avec --settings FILE,\n"
                           "seul FILE sert.\n"},
    {T::HelpPlaceInstalled, "dans %APPDATA%\\Pinewick. Avec --settings FILE, seul FILE sert.\n"},
    {T::HelpPlacePortable, "à côté de pinewick.exe ; si le dossier du programme refuse l’enregistrement,\n"
                            "il va dans %APPDATA%\\Pinewick. Avec --settings FILE, seul FILE sert.\n"},
    {T::HelpPlaceInstalledXdg, "uniquement dans $XDG_CONFIG_HOME/pinewick/ (par défaut ~/.config/pinewick/).\n"
                               "Avec --settings FILE, seul FILE sert.\n"},
}}};

// The Ok button reads "Aceptar" here, so code must tell buttons apart by id and not by comparing
// the label with "OK". As in the other tables, HelpIntro quotes the menu labels: "Salir" and
// "Cerrar la caja de herramientas" repeat the Exit and CloseToolbox entries. The build check
// cannot see that link, so change the label and the quotation together.
constexpr Table kSpanish{"es", "Español", {{
    {T::Decorate, "Decorar"},
    {T::FreePlacement, "Colocación libre"},
    {T::SceneType, "Motivo"},
    {T::Tree, "Árbol"},
    {T::Wreath, "Corona"},
    {T::Options, "Opciones"},
    {T::Size, "Tamaño"},
    {T::SizeAuto, "Automático"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Ocultar en pantalla completa"},
    {T::StartWithDesktop, "Abrir al iniciar sesión"},
    {T::ReduceMotion, "Reducir movimiento"},
    {T::MotionAuto, "Automático"},
    {T::MotionOn, "Activado"},
    {T::MotionOff, "Desactivado"},
    {T::TrayIcon, "Mostrar un icono en la bandeja"},
    {T::About, "Acerca de Pinewick"},
    {T::Exit, "Salir"},
    {T::Tidy, "Recoger todo"},
    {T::CloseToolbox, "Cerrar la caja de herramientas"},
    {T::TidyQuestion, "¿Devolver a la caja todos los adornos del árbol?"},
    {T::AboutTitle, "Acerca de Pinewick"},
    {T::AboutNotice, "Un árbol para las fiestas."},
    {T::SaveFailed, "Pinewick no pudo guardar la configuración."},
    {T::SaveNotReadWhole, "El archivo es más largo de lo que lee el programa, así que se deja como está. Redúzcalo para guardar la configuración."},
    {T::SaveCouldNotRead, "No se pudo leer el archivo, así que se deja como está."},
    {T::SaveUnreadAtStart, "No se pudo leer al iniciar el programa, así que ahora no se reemplaza. Reinicie el programa para usarlo."},
    {T::SaveNoFolder, "El sistema no indica ninguna carpeta para la configuración."},
    {T::SaveFileInUse, "Otra instancia del programa está usando este archivo."},
    {T::AutostartOnFailed, "No se pudo hacer que Pinewick se inicie al iniciar sesión."},
    {T::AutostartOffFailed, "No se pudo evitar que Pinewick se inicie al iniciar sesión."},
    {T::Yes, "Sí"},
    {T::No, "No"},
    {T::Ok, "Aceptar"},
    {T::HelpUsage, "Uso:"},
    {T::HelpIntro, "Un árbol de Navidad decorado que se queda en el escritorio. Haga clic derecho\n"
                   "en el árbol para abrir su menú; «Salir» guarda la escena y termina. Con la caja\n"
                   "de herramientas abierta, ciérrela antes: «Cerrar la caja de herramientas»."},
    {T::HelpDate, "tomar esta fecha como la de hoy (mes, día): 1224 es\nNochebuena; nieva del 1210 al 1225"},
    {T::HelpSettings, "leer y escribir la escena solo en FILE"},
    {T::HelpQuit, "pedir al Pinewick en marcha que guarde y termine"},
    {T::HelpHelp, "mostrar esta ayuda y salir"},
    {T::HelpVersion, "mostrar la versión y salir"},
    {T::HelpTreeMenu, "El menú del árbol (clic derecho en el árbol):"},
    {T::HelpBoxMenu, "Con la caja de herramientas abierta:"},
    {T::HelpLanguages, "Los menús están en el idioma del usuario o, si no lo hay, en inglés:"},
    {T::HelpKept, "La escena se guarda en el archivo de configuración pinewick.ini:"},
    {T::HelpSettingsPlace, "en $XDG_CONFIG_HOME/pinewick/ (por omisión ~/.config/pinewick/) si el archivo\n"
                           "está allí; si no, junto al programa; si la carpeta del programa no admite el\n"
                           "guardado, va a la carpeta del usuario. Con --settings FILE se usa solo FILE.\n"},
    {T::HelpPlaceInstalled, "en %APPDATA%\\Pinewick. Con --settings FILE se usa solo FILE.\n"},
    {T::HelpPlacePortable, "junto a pinewick.exe; si la carpeta del programa no admite el guardado, va a\n"
                            "%APPDATA%\\Pinewick. Con --settings FILE se usa solo FILE.\n"},
    {T::HelpPlaceInstalledXdg, "solo en $XDG_CONFIG_HOME/pinewick/ (por omisión ~/.config/pinewick/).\n"
                               "Con --settings FILE se usa solo FILE.\n"},
}}};

// SizeAuto is "Automatica" and MotionAuto is "Automatico", because the adjective follows the
// gender of the word it belongs to, Dimensione or movimento. This is why the two ids must stay
// apart, although in English and several other tables both have the same text.
constexpr Table kItalian{"it", "Italiano", {{
    {T::Decorate, "Decora"},
    {T::FreePlacement, "Posizionamento libero"},
    {T::SceneType, "Soggetto"},
    {T::Tree, "Albero"},
    {T::Wreath, "Ghirlanda"},
    {T::Options, "Opzioni"},
    {T::Size, "Dimensione"},
    {T::SizeAuto, "Automatica"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Nascondi a schermo intero"},
    {T::StartWithDesktop, "Avvia all’accesso"},
    {T::ReduceMotion, "Riduci movimento"},
    {T::MotionAuto, "Automatico"},
    {T::MotionOn, "Attivato"},
    {T::MotionOff, "Disattivato"},
    {T::TrayIcon, "Mostra un’icona nell’area di notifica"},
    {T::About, "Informazioni su Pinewick"},
    {T::Exit, "Esci"},
    {T::Tidy, "Riordina"},
    {T::CloseToolbox, "Chiudi la cassetta degli attrezzi"},
    {T::TidyQuestion, "Rimettere nella scatola tutte le decorazioni dell’albero?"},
    {T::AboutTitle, "Informazioni su Pinewick"},
    {T::AboutNotice, "Un albero per le feste."},
    {T::SaveFailed, "Impossibile salvare le impostazioni di Pinewick."},
    {T::SaveNotReadWhole, "Il file è più lungo di quanto il programma legge, quindi resta com’è. Per salvare le impostazioni occorre ridurlo."},
    {T::SaveCouldNotRead, "Impossibile leggere il file, quindi resta com’è."},
    {T::SaveUnreadAtStart, "Non è stato possibile leggerlo all’avvio del programma, quindi per ora non viene sostituito. Per usarlo occorre riavviare il programma."},
    {T::SaveNoFolder, "Il sistema non indica alcuna cartella per le impostazioni."},
    {T::SaveFileInUse, "Un’altra istanza del programma sta usando questo file."},
    {T::AutostartOnFailed, "Impossibile avviare Pinewick all’accesso."},
    {T::AutostartOffFailed, "Impossibile impedire l’avvio di Pinewick all’accesso."},
    {T::Yes, "Sì"},
    {T::No, "No"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Uso:"},
    {T::HelpIntro, "Un albero di Natale decorato che sta sul desktop. Fare clic destro sull’albero\n"
                   "per il suo menu; «Esci» salva la scena e termina. Con la cassetta degli attrezzi\n"
                   "aperta, chiuderla prima: «Chiudi la cassetta degli attrezzi»."},
    {T::HelpDate, "usare questa data come oggi (mese, giorno): 1224 è la\nvigilia di Natale; nevica dal 1210 al 1225"},
    {T::HelpSettings, "leggere e scrivere la scena solo in FILE"},
    {T::HelpQuit, "chiedere al Pinewick in esecuzione di salvare e chiudersi"},
    {T::HelpHelp, "mostra questo aiuto ed esce"},
    {T::HelpVersion, "mostra la versione ed esce"},
    {T::HelpTreeMenu, "Il menu dell’albero (clic destro sull’albero):"},
    {T::HelpBoxMenu, "Con la cassetta degli attrezzi aperta:"},
    {T::HelpLanguages, "I menu sono nella lingua dell’utente, altrimenti in inglese:"},
    {T::HelpKept, "La scena è conservata nel file delle impostazioni pinewick.ini:"},
    {T::HelpSettingsPlace, "in $XDG_CONFIG_HOME/pinewick/ (di norma ~/.config/pinewick/) se il file è lì,\n"
                           "altrimenti accanto al programma; se la cartella del programma non accetta il\n"
                           "salvataggio, si usa quella dell’utente. Con --settings FILE si usa solo FILE.\n"},
    {T::HelpPlaceInstalled, "in %APPDATA%\\Pinewick. Con --settings FILE si usa solo FILE.\n"},
    {T::HelpPlacePortable, "accanto a pinewick.exe; se la cartella del programma non accetta il\n"
                            "salvataggio, si usa %APPDATA%\\Pinewick. Con --settings FILE si usa solo FILE.\n"},
    {T::HelpPlaceInstalledXdg, "solo in $XDG_CONFIG_HOME/pinewick/ (di norma ~/.config/pinewick/).\n"
                               "Con --settings FILE si usa solo FILE.\n"},
}}};

// ByCode cannot find this table for TableFor, which passes the bare "pt"; TableFor therefore picks
// it by name, and "pt_PT.UTF-8" ends here as well as "pt_BR.UTF-8". TextIn, and the second
// argument of SetLanguage, need the full "pt-BR" in just this spelling.
constexpr Table kPortuguese{"pt-BR", "Português (Brasil)", {{
    {T::Decorate, "Decorar"},
    {T::FreePlacement, "Posicionamento livre"},
    {T::SceneType, "Tipo"},
    {T::Tree, "Árvore"},
    {T::Wreath, "Guirlanda"},
    {T::Options, "Opções"},
    {T::Size, "Tamanho"},
    {T::SizeAuto, "Automático"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Ocultar em tela cheia"},
    {T::StartWithDesktop, "Iniciar ao fazer login"},
    {T::ReduceMotion, "Reduzir movimento"},
    {T::MotionAuto, "Automático"},
    {T::MotionOn, "Ativado"},
    {T::MotionOff, "Desativado"},
    {T::TrayIcon, "Mostrar um ícone na bandeja"},
    {T::About, "Sobre o Pinewick"},
    {T::Exit, "Sair"},
    {T::Tidy, "Guardar tudo"},
    {T::CloseToolbox, "Fechar a caixa de ferramentas"},
    {T::TidyQuestion, "Devolver todos os enfeites da árvore para a caixa?"},
    {T::AboutTitle, "Sobre o Pinewick"},
    {T::AboutNotice, "Uma árvore para as festas."},
    {T::SaveFailed, "O Pinewick não conseguiu salvar as configurações."},
    {T::SaveNotReadWhole, "O arquivo é maior do que o programa lê, por isso foi deixado como está. Reduza-o para salvar as configurações."},
    {T::SaveCouldNotRead, "Não foi possível ler o arquivo, por isso ele foi deixado como está."},
    {T::SaveUnreadAtStart, "Não foi possível lê-lo quando o programa foi iniciado, por isso ele não será substituído agora. Reinicie o programa para usá-lo."},
    {T::SaveNoFolder, "O sistema não indica nenhuma pasta para as configurações."},
    {T::SaveFileInUse, "Outra instância do programa está usando este arquivo."},
    {T::AutostartOnFailed, "Não foi possível fazer o Pinewick iniciar com o login."},
    {T::AutostartOffFailed, "Não foi possível impedir que o Pinewick inicie com o login."},
    {T::Yes, "Sim"},
    {T::No, "Não"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Uso:"},
    {T::HelpIntro, "Uma árvore de Natal enfeitada que fica na sua área de trabalho. Clique com o\n"
                   "botão direito na árvore para abrir o menu; \"Sair\" salva a cena e encerra. Com a\n"
                   "caixa de ferramentas aberta, feche-a antes: \"Fechar a caixa de ferramentas\"."},
    {T::HelpDate, "usar esta data como hoje (mês, dia): 1224 é a véspera\nde Natal; neva de 1210 a 1225"},
    {T::HelpSettings, "ler e gravar a cena somente em FILE"},
    {T::HelpQuit, "pedir ao Pinewick em execução que salve e encerre"},
    {T::HelpHelp, "mostrar esta ajuda e sair"},
    {T::HelpVersion, "mostrar a versão e sair"},
    {T::HelpTreeMenu, "O menu da árvore (clique com o botão direito na árvore):"},
    {T::HelpBoxMenu, "Com a caixa de ferramentas aberta:"},
    {T::HelpLanguages, "Os menus ficam no idioma do usuário ou, se não houver, em inglês:"},
    {T::HelpKept, "A cena fica guardada no arquivo de configurações pinewick.ini:"},
    {T::HelpSettingsPlace, "em $XDG_CONFIG_HOME/pinewick/ (por padrão ~/.config/pinewick/) se o arquivo\n"
                           "estiver lá; senão, ao lado do programa; se a pasta do programa não aceitar a\n"
                           "gravação, vai para a pasta do usuário. Com --settings FILE, só FILE é usado.\n"},
    {T::HelpPlaceInstalled, "em %APPDATA%\\Pinewick. Com --settings FILE, só FILE é usado.\n"},
    {T::HelpPlacePortable, "ao lado de pinewick.exe; se a pasta do programa não aceitar a gravação, vai\n"
                            "para %APPDATA%\\Pinewick. Com --settings FILE, só FILE é usado.\n"},
    {T::HelpPlaceInstalledXdg, "somente em $XDG_CONFIG_HOME/pinewick/ (por padrão ~/.config/pinewick/).\n"
                               "Com --settings FILE, só FILE é usado.\n"},
}}};

// Found by "nl", so "nl_NL.UTF-8" and "nl_BE.UTF-8" share it. A long text is written as several
// literals side by side, which the compiler joins into one. A line break therefore appears only
// where \n is written: leave it out at the end of a piece and two lines run together. A comma
// between the pieces would start another initializer and not compile.
constexpr Table kDutch{"nl", "Nederlands", {{
    {T::Decorate, "Versieren"},
    {T::FreePlacement, "Vrij plaatsen"},
    {T::SceneType, "Soort"},
    {T::Tree, "Boom"},
    {T::Wreath, "Krans"},
    {T::Options, "Opties"},
    {T::Size, "Grootte"},
    {T::SizeAuto, "Automatisch"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Verbergen bij volledig scherm"},
    {T::StartWithDesktop, "Starten bij aanmelden"},
    {T::ReduceMotion, "Beweging verminderen"},
    {T::MotionAuto, "Automatisch"},
    {T::MotionOn, "Aan"},
    {T::MotionOff, "Uit"},
    {T::TrayIcon, "Pictogram in het systeemvak tonen"},
    {T::About, "Over Pinewick"},
    {T::Exit, "Afsluiten"},
    {T::Tidy, "Opruimen"},
    {T::CloseToolbox, "Gereedschapskist sluiten"},
    {T::TidyQuestion, "Alle versiering van de boom terug in de kist leggen?"},
    {T::AboutTitle, "Over Pinewick"},
    {T::AboutNotice, "Een boom voor de feestdagen."},
    {T::SaveFailed, "Pinewick kon de instellingen niet opslaan."},
    {T::SaveNotReadWhole, "Het bestand is langer dan het programma leest en blijft daarom ongewijzigd. Maak het kleiner om de instellingen op te slaan."},
    {T::SaveCouldNotRead, "Het bestand kon niet worden gelezen en blijft daarom ongewijzigd."},
    {T::SaveUnreadAtStart, "Het kon bij het starten van het programma niet worden gelezen en wordt daarom nu niet vervangen. Start het programma opnieuw om het te gebruiken."},
    {T::SaveNoFolder, "Het systeem geeft geen map voor instellingen op."},
    {T::SaveFileInUse, "Een ander exemplaar van het programma gebruikt dit bestand."},
    {T::AutostartOnFailed, "Pinewick kon niet worden ingesteld om bij het aanmelden te starten."},
    {T::AutostartOffFailed, "Het starten van Pinewick bij het aanmelden kon niet worden uitgezet."},
    {T::Yes, "Ja"},
    {T::No, "Nee"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Gebruik:"},
    {T::HelpIntro, "Een versierde kerstboom die op je bureaublad staat. Klik met de rechterknop op\n"
                   "de boom voor zijn menu; ‘Afsluiten’ bewaart de scène en stopt. Is de\n"
                   "gereedschapskist open, sluit die dan eerst: ‘Gereedschapskist sluiten’."},
    {T::HelpDate, "deze datum als vandaag nemen (maand, dag): 1224 is\nkerstavond; het sneeuwt van 1210 tot en met 1225"},
    {T::HelpSettings, "de scène alleen in FILE lezen en schrijven"},
    {T::HelpQuit, "de lopende Pinewick laten opslaan en stoppen"},
    {T::HelpHelp, "deze hulp tonen en afsluiten"},
    {T::HelpVersion, "de versie tonen en afsluiten"},
    {T::HelpTreeMenu, "Het menu van de boom (rechtsklik op de boom):"},
    {T::HelpBoxMenu, "Met de gereedschapskist open:"},
    {T::HelpLanguages, "De menu’s zijn in de taal van de gebruiker, anders in het Engels:"},
    {T::HelpKept, "De scène staat in het instellingenbestand pinewick.ini:"},
    {T::HelpSettingsPlace, "in $XDG_CONFIG_HOME/pinewick/ (standaard ~/.config/pinewick/) als het bestand\n"
                           "daar staat, anders naast het programma; weigert de programmamap het opslaan,\n"
                           "dan gaat het naar de map van de gebruiker. Met --settings FILE telt alleen\n"
                           "FILE.\n"},
    {T::HelpPlaceInstalled, "in %APPDATA%\\Pinewick. Met --settings FILE telt alleen FILE.\n"},
    {T::HelpPlacePortable, "naast pinewick.exe; weigert de programmamap het opslaan, dan gaat het naar\n"
                            "%APPDATA%\\Pinewick. Met --settings FILE telt alleen FILE.\n"},
    {T::HelpPlaceInstalledXdg, "alleen in $XDG_CONFIG_HOME/pinewick/ (standaard ~/.config/pinewick/).\n"
                               "Met --settings FILE telt alleen FILE.\n"},
}}};

// Here too the two automatic settings differ, "Automatyczny" for the size and "Automatycznie" for
// the motion. Words and word order change with the sentence, so the messages are stored whole;
// building them from parts, such as a program name plus an ending, would not work for this
// language.
constexpr Table kPolish{"pl", "Polski", {{
    {T::Decorate, "Udekoruj"},
    {T::FreePlacement, "Swobodne rozmieszczenie"},
    {T::SceneType, "Motyw"},
    {T::Tree, "Choinka"},
    {T::Wreath, "Wieniec"},
    {T::Options, "Opcje"},
    {T::Size, "Rozmiar"},
    {T::SizeAuto, "Automatyczny"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Ukrywaj w trybie pełnoekranowym"},
    {T::StartWithDesktop, "Uruchamiaj po zalogowaniu"},
    {T::ReduceMotion, "Ogranicz ruch"},
    {T::MotionAuto, "Automatycznie"},
    {T::MotionOn, "Włączone"},
    {T::MotionOff, "Wyłączone"},
    {T::TrayIcon, "Pokaż ikonę w zasobniku"},
    {T::About, "O programie"},
    {T::Exit, "Zakończ"},
    {T::Tidy, "Posprzątaj"},
    {T::CloseToolbox, "Zamknij przybornik"},
    {T::TidyQuestion, "Odłożyć wszystkie ozdoby z choinki z powrotem do pudełka?"},
    {T::AboutTitle, "O programie Pinewick"},
    {T::AboutNotice, "Świąteczna choinka na pulpit."},
    {T::SaveFailed, "Nie udało się zapisać ustawień programu Pinewick."},
    {T::SaveNotReadWhole, "Plik jest dłuższy, niż program odczytuje, więc pozostaje bez zmian. Aby zapisać ustawienia, zmniejsz plik."},
    {T::SaveCouldNotRead, "Nie udało się odczytać pliku, więc pozostaje bez zmian."},
    {T::SaveUnreadAtStart, "Nie udało się go odczytać przy uruchomieniu programu, więc teraz nie zostanie zastąpiony. Aby go użyć, uruchom program ponownie."},
    {T::SaveNoFolder, "System nie wskazuje folderu na ustawienia."},
    {T::SaveFileInUse, "Ten plik jest używany przez inną kopię programu."},
    {T::AutostartOnFailed, "Nie udało się ustawić uruchamiania Pinewick przy logowaniu."},
    {T::AutostartOffFailed, "Nie udało się wyłączyć uruchamiania Pinewick przy logowaniu."},
    {T::Yes, "Tak"},
    {T::No, "Nie"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Użycie:"},
    {T::HelpIntro, "Przystrojona choinka, która stoi na pulpicie. Kliknij choinkę prawym\n"
                   "przyciskiem, aby otworzyć jej menu; „Zakończ” zapisuje scenę i kończy program.\n"
                   "Gdy przybornik jest otwarty, najpierw go zamknij: „Zamknij przybornik”."},
    {T::HelpDate, "przyjmij tę datę za dzisiejszą (miesiąc, dzień): 1224\nto Wigilia; śnieg pada od 1210 do 1225"},
    {T::HelpSettings, "czytaj i zapisuj scenę tylko w FILE"},
    {T::HelpQuit, "poproś działającego Pinewicka o zapis i zakończenie"},
    {T::HelpHelp, "pokaż tę pomoc i zakończ"},
    {T::HelpVersion, "pokaż wersję i zakończ"},
    {T::HelpTreeMenu, "Menu choinki (prawy przycisk na choince):"},
    {T::HelpBoxMenu, "Gdy przybornik jest otwarty:"},
    {T::HelpLanguages, "Menu są w języku użytkownika, a jeśli go brak, po angielsku:"},
    {T::HelpKept, "Scena jest przechowywana w pliku ustawień pinewick.ini:"},
    {T::HelpSettingsPlace, "w $XDG_CONFIG_HOME/pinewick/ (domyślnie ~/.config/pinewick/), jeśli tam jest\n"
                           "plik, w przeciwnym razie obok programu; gdy folder programu nie przyjmuje\n"
                           "zapisu, trafia on do folderu użytkownika. Z --settings FILE używany jest tylko\n"
                           "FILE.\n"},
    {T::HelpPlaceInstalled, "w %APPDATA%\\Pinewick. Z --settings FILE używany jest tylko FILE.\n"},
    {T::HelpPlacePortable, "obok pinewick.exe; gdy folder programu nie przyjmuje zapisu, trafia on do\n"
                            "%APPDATA%\\Pinewick. Z --settings FILE używany jest tylko FILE.\n"},
    {T::HelpPlaceInstalledXdg, "tylko w $XDG_CONFIG_HOME/pinewick/ (domyślnie ~/.config/pinewick/).\n"
                               "Z --settings FILE używany jest tylko FILE.\n"},
}}};

// Cyrillic letters take two bytes each in UTF-8: "Ёлка" has four letters but eight bytes. Code
// that lines up the help in columns must count characters and not bytes. The literals are plain
// char strings, so the compiler has to read and store this source as the encoding the callers
// expect.
constexpr Table kRussian{"ru", "Русский", {{
    {T::Decorate, "Украсить"},
    {T::FreePlacement, "Свободное размещение"},
    {T::SceneType, "Вид"},
    {T::Tree, "Ёлка"},
    {T::Wreath, "Венок"},
    {T::Options, "Параметры"},
    {T::Size, "Размер"},
    {T::SizeAuto, "Автоматически"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Скрывать в полноэкранном режиме"},
    {T::StartWithDesktop, "Запускать при входе в систему"},
    {T::ReduceMotion, "Уменьшить движение"},
    {T::MotionAuto, "Автоматически"},
    {T::MotionOn, "Вкл."},
    {T::MotionOff, "Выкл."},
    {T::TrayIcon, "Показывать значок в трее"},
    {T::About, "О программе"},
    {T::Exit, "Выход"},
    {T::Tidy, "Убрать всё"},
    {T::CloseToolbox, "Закрыть коробку с игрушками"},
    {T::TidyQuestion, "Убрать все игрушки с ёлки обратно в коробку?"},
    {T::AboutTitle, "О программе Pinewick"},
    {T::AboutNotice, "Ёлка к праздникам."},
    {T::SaveFailed, "Не удалось сохранить настройки Pinewick."},
    {T::SaveNotReadWhole, "Файл длиннее, чем читает программа, поэтому он оставлен как есть. Чтобы сохранить настройки, уменьшите его."},
    {T::SaveCouldNotRead, "Не удалось прочитать файл, поэтому он оставлен как есть."},
    {T::SaveUnreadAtStart, "Его не удалось прочитать при запуске программы, поэтому сейчас он не будет заменён. Чтобы использовать его, перезапустите программу."},
    {T::SaveNoFolder, "Система не указывает папку для настроек."},
    {T::SaveFileInUse, "Этот файл использует другая копия программы."},
    {T::AutostartOnFailed, "Не удалось включить запуск Pinewick при входе в систему."},
    {T::AutostartOffFailed, "Не удалось отключить запуск Pinewick при входе в систему."},
    {T::Yes, "Да"},
    {T::No, "Нет"},
    {T::Ok, "ОК"},
    {T::HelpUsage, "Использование:"},
    {T::HelpIntro, "Наряженная ёлка, которая стоит на рабочем столе. Щёлкните по ёлке правой\n"
                   "кнопкой, чтобы открыть её меню; «Выход» сохраняет сцену и завершает программу.\n"
                   "Если коробка с игрушками открыта, сначала закройте её:\n"
                   "«Закрыть коробку с игрушками»."},
    {T::HelpDate, "считать эту дату сегодняшней (месяц, день): 1224 —\nсочельник; снег идёт с 1210 по 1225"},
    {T::HelpSettings, "читать и записывать сцену только в FILE"},
    {T::HelpQuit, "попросить запущенный Pinewick сохраниться и завершиться"},
    {T::HelpHelp, "показать эту справку и выйти"},
    {T::HelpVersion, "показать версию и выйти"},
    {T::HelpTreeMenu, "Меню ёлки (щелчок правой кнопкой по ёлке):"},
    {T::HelpBoxMenu, "Когда коробка с игрушками открыта:"},
    {T::HelpLanguages, "Меню показываются на языке пользователя, а если его нет — на английском:"},
    {T::HelpKept, "Сцена хранится в файле настроек pinewick.ini:"},
    {T::HelpSettingsPlace, "в $XDG_CONFIG_HOME/pinewick/ (по умолчанию ~/.config/pinewick/), если файл\n"
                           "там есть, иначе рядом с программой; если папка программы не даёт сохранить,\n"
                           "он сохраняется в папке пользователя. С --settings FILE используется только\n"
                           "FILE.\n"},
    {T::HelpPlaceInstalled, "в %APPDATA%\\Pinewick. С --settings FILE используется только FILE.\n"},
    {T::HelpPlacePortable, "рядом с pinewick.exe; если папка программы не даёт сохранить, он сохраняется\n"
                            "в %APPDATA%\\Pinewick. С --settings FILE используется только FILE.\n"},
    {T::HelpPlaceInstalledXdg, "только в $XDG_CONFIG_HOME/pinewick/ (по умолчанию ~/.config/pinewick/).\n"
                               "С --settings FILE используется только FILE.\n"},
}}};

// The code is that of the language, "uk", and not that of the country: "uk_UA.UTF-8" is cut to
// "uk" and matches, whereas "ua" would match nothing and lead to English. Although many words look
// like the Russian ones, the tables are independent, and nothing falls back from one to the other.
constexpr Table kUkrainian{"uk", "Українська", {{
    {T::Decorate, "Прикрасити"},
    {T::FreePlacement, "Вільне розміщення"},
    {T::SceneType, "Вигляд"},
    {T::Tree, "Ялинка"},
    {T::Wreath, "Вінок"},
    {T::Options, "Параметри"},
    {T::Size, "Розмір"},
    {T::SizeAuto, "Автоматично"},
    {T::Size1, "1×"},
    {T::Size2, "2×"},
    {T::Size3, "3×"},
    {T::Size4, "4×"},
    {T::HideInFullScreen, "Ховати в повноекранному режимі"},
    {T::StartWithDesktop, "Запускати під час входу"},
    {T::ReduceMotion, "Зменшити рух"},
    {T::MotionAuto, "Автоматично"},
    {T::MotionOn, "Увімк."},
    {T::MotionOff, "Вимк."},
    {T::TrayIcon, "Показувати значок у треї"},
    {T::About, "Про програму"},
    {T::Exit, "Вихід"},
    {T::Tidy, "Прибрати все"},
    {T::CloseToolbox, "Закрити коробку з іграшками"},
    {T::TidyQuestion, "Прибрати всі іграшки з ялинки назад у коробку?"},
    {T::AboutTitle, "Про програму Pinewick"},
    {T::AboutNotice, "Ялинка до свят."},
    {T::SaveFailed, "Не вдалося зберегти налаштування Pinewick."},
    {T::SaveNotReadWhole, "Файл довший, ніж читає програма, тому його залишено без змін. Щоб зберегти налаштування, зменште його."},
    {T::SaveCouldNotRead, "Не вдалося прочитати файл, тому його залишено без змін."},
    {T::SaveUnreadAtStart, "Його не вдалося прочитати під час запуску програми, тому зараз його не буде замінено. Щоб ним скористатися, перезапустіть програму."},
    {T::SaveNoFolder, "Система не вказує теки для налаштувань."},
    {T::SaveFileInUse, "Цей файл використовує інша копія програми."},
    {T::AutostartOnFailed, "Не вдалося ввімкнути запуск Pinewick під час входу в систему."},
    {T::AutostartOffFailed, "Не вдалося вимкнути запуск Pinewick під час входу в систему."},
    {T::Yes, "Так"},
    {T::No, "Ні"},
    {T::Ok, "OK"},
    {T::HelpUsage, "Використання:"},
    {T::HelpIntro, "Прикрашена ялинка, що стоїть на робочому столі. Клацніть ялинку правою кнопкою,\n"
                   "щоб відкрити її меню; «Вихід» зберігає сцену й завершує програму. Якщо коробка\n"
                   "з іграшками відкрита, спершу закрийте її: «Закрити коробку з іграшками»."},
    {T::HelpDate, "вважати цю дату сьогоднішньою (місяць, день): 1224 —\nСвят-вечір; сніг іде з 1210 по 1225"},
    {T::HelpSettings, "читати й записувати сцену лише у FILE"},
    {T::HelpQuit, "попросити запущений Pinewick зберегтися й завершитися"},
    {T::HelpHelp, "показати цю довідку й вийти"},
    {T::HelpVersion, "показати версію й вийти"},
    {T::HelpTreeMenu, "Меню ялинки (клацання правою кнопкою по ялинці):"},
    {T::HelpBoxMenu, "Коли коробка з іграшками відкрита:"},
    {T::HelpLanguages, "Меню показано мовою користувача, а якщо її немає — англійською:"},
    {T::HelpKept, "Сцена зберігається у файлі налаштувань pinewick.ini:"},
    {T::HelpSettingsPlace, "у $XDG_CONFIG_HOME/pinewick/ (типово ~/.config/pinewick/), якщо файл там є,\n"
                           "інакше поруч із програмою; якщо тека програми не дає зберегти, файл\n"
                           "зберігається в теці користувача. З --settings FILE використовується лише\n"
                           "FILE.\n"},
    {T::HelpPlaceInstalled, "у %APPDATA%\\Pinewick. З --settings FILE використовується лише FILE.\n"},
    {T::HelpPlacePortable, "поруч із pinewick.exe; якщо тека програми не дає зберегти, файл зберігається\n"
                            "в %APPDATA%\\Pinewick. З --settings FILE використовується лише FILE.\n"},
    {T::HelpPlaceInstalledXdg, "лише у $XDG_CONFIG_HOME/pinewick/ (типово ~/.config/pinewick/).\n"
                               "З --settings FILE використовується лише FILE.\n"},
}}};

// Taken for "zh" or "chinese" when the rest of the name holds none of the marks for the
// traditional script, so "zh", "zh_CN.UTF-8" and "zh-Hans" end here. These characters usually fill
// two columns in a terminal, so a help line holds about half as many of them as a line of Latin
// letters. Yes and No carry a bracketed Latin letter, as in the Japanese, Korean and other Chinese
// tables.
constexpr Table kChineseSimplified{"zh-CN", "简体中文", {{
    {T::Decorate, "装饰"},
    {T::FreePlacement, "自由摆放"},
    {T::SceneType, "样式"},
    {T::Tree, "圣诞树"},
    {T::Wreath, "花环"},
    {T::Options, "选项"},
    {T::Size, "大小"},
    {T::SizeAuto, "自动"},
    {T::Size1, "1倍"},
    {T::Size2, "2倍"},
    {T::Size3, "3倍"},
    {T::Size4, "4倍"},
    {T::HideInFullScreen, "全屏时隐藏"},
    {T::StartWithDesktop, "登录时启动"},
    {T::ReduceMotion, "减少动态效果"},
    {T::MotionAuto, "自动"},
    {T::MotionOn, "开"},
    {T::MotionOff, "关"},
    {T::TrayIcon, "在托盘中显示图标"},
    {T::About, "关于 Pinewick"},
    {T::Exit, "退出"},
    {T::Tidy, "全部收起"},
    {T::CloseToolbox, "关闭工具箱"},
    {T::TidyQuestion, "要把树上的所有装饰放回盒子里吗？"},
    {T::AboutTitle, "关于 Pinewick"},
    {T::AboutNotice, "节日里的桌面圣诞树。"},
    {T::SaveFailed, "无法保存设置。"},
    {T::SaveNotReadWhole, "文件超出了程序能读取的长度，因此保持原样。要保存设置，请缩小该文件。"},
    {T::SaveCouldNotRead, "无法读取该文件，因此保持原样。"},
    {T::SaveUnreadAtStart, "程序启动时无法读取该文件，因此本次不会替换它。要使用它，请重新启动程序。"},
    {T::SaveNoFolder, "系统没有提供存放设置的文件夹。"},
    {T::SaveFileInUse, "另一个程序副本正在使用此文件。"},
    {T::AutostartOnFailed, "无法设置 Pinewick 在登录时启动。"},
    {T::AutostartOffFailed, "无法取消 Pinewick 在登录时启动。"},
    {T::Yes, "是(Y)"},
    {T::No, "否(N)"},
    {T::Ok, "确定"},
    {T::HelpUsage, "用法："},
    {T::HelpIntro, "一棵立在桌面上、可以装饰的圣诞树。右键单击圣诞树打开菜单；“退出”保存场景\n"
                   "并结束程序。工具箱打开时，请先用“关闭工具箱”将其关闭。"},
    {T::HelpDate, "把这个日期当作今天（月、日）：1224 是平安夜；\n1210 到 1225 之间下雪"},
    {T::HelpSettings, "只在 FILE 中读写场景"},
    {T::HelpQuit, "请正在运行的 Pinewick 保存场景并结束，然后退出"},
    {T::HelpHelp, "显示此帮助并退出"},
    {T::HelpVersion, "显示版本并退出"},
    {T::HelpTreeMenu, "圣诞树的菜单（右键单击圣诞树）："},
    {T::HelpBoxMenu, "工具箱打开时的菜单："},
    {T::HelpLanguages, "菜单使用用户的语言；没有该语言时使用英语："},
    {T::HelpKept, "场景保存在设置文件 pinewick.ini 中："},
    {T::HelpSettingsPlace, "如果 $XDG_CONFIG_HOME/pinewick/（默认为 ~/.config/pinewick/）中有该文件，\n"
                           "就用那里的，否则用程序旁边的；程序所在的文件夹无法保存时，保存到用户自己的\n"
                           "文件夹。使用 --settings FILE 时只用 FILE。\n"},
    {T::HelpPlaceInstalled, "在 %APPDATA%\\Pinewick 中。使用 --settings FILE 时只用 FILE。\n"},
    {T::HelpPlacePortable, "在程序旁边；程序所在的文件夹无法保存时，保存到 %APPDATA%\\Pinewick。\n"
                            "使用 --settings FILE 时只用 FILE。\n"},
    {T::HelpPlaceInstalledXdg, "只在 $XDG_CONFIG_HOME/pinewick/（默认为 ~/.config/pinewick/）中。\n"
                               "使用 --settings FILE 时只用 FILE。\n"},
}}};

// Taken for names such as "zh_TW.UTF-8", "zh-Hant" or "zh_HK". It differs from the simplified
// table in its words as well as its characters: Exit is "結束" here and "退出" there. Converting one
// table to the other character by character would therefore give wrong labels, and a changed text
// has to be written for both.
constexpr Table kChineseTraditional{"zh-TW", "繁體中文", {{
    {T::Decorate, "裝飾"},
    {T::FreePlacement, "自由擺放"},
    {T::SceneType, "樣式"},
    {T::Tree, "聖誕樹"},
    {T::Wreath, "花圈"},
    {T::Options, "選項"},
    {T::Size, "大小"},
    {T::SizeAuto, "自動"},
    {T::Size1, "1倍"},
    {T::Size2, "2倍"},
    {T::Size3, "3倍"},
    {T::Size4, "4倍"},
    {T::HideInFullScreen, "全螢幕時隱藏"},
    {T::StartWithDesktop, "登入時啟動"},
    {T::ReduceMotion, "減少動態效果"},
    {T::MotionAuto, "自動"},
    {T::MotionOn, "開"},
    {T::MotionOff, "關"},
    {T::TrayIcon, "在系統匣中顯示圖示"},
    {T::About, "關於 Pinewick"},
    {T::Exit, "結束"},
    {T::Tidy, "全部收起"},
    {T::CloseToolbox, "關閉工具箱"},
    {T::TidyQuestion, "要將樹上的所有飾品放回盒子嗎？"},
    {T::AboutTitle, "關於 Pinewick"},
    {T::AboutNotice, "節慶時的桌面聖誕樹。"},
    {T::SaveFailed, "無法儲存設定。"},
    {T::SaveNotReadWhole, "檔案超出程式能讀取的長度，因此保持原狀。若要儲存設定，請縮小此檔案。"},
    {T::SaveCouldNotRead, "無法讀取此檔案，因此保持原狀。"},
    {T::SaveUnreadAtStart, "程式啟動時無法讀取此檔案，因此這次不會取代它。若要使用它，請重新啟動程式。"},
    {T::SaveNoFolder, "系統沒有提供存放設定的資料夾。"},
    {T::SaveFileInUse, "另一個程式複本正在使用此檔案。"},
    {T::AutostartOnFailed, "無法設定 Pinewick 在登入時啟動。"},
    {T::AutostartOffFailed, "無法取消 Pinewick 在登入時啟動。"},
    {T::Yes, "是(Y)"},
    {T::No, "否(N)"},
    {T::Ok, "確定"},
    {T::HelpUsage, "用法："},
    {T::HelpIntro, "一棵立在桌面上、可以裝飾的聖誕樹。在聖誕樹上按右鍵開啟選單；「結束」會儲存\n"
                   "場景並結束程式。工具箱開啟時，請先用「關閉工具箱」將它關閉。"},
    {T::HelpDate, "將此日期當作今天（月、日）：1224 是平安夜；\n1210 到 1225 之間會下雪"},
    {T::HelpSettings, "只在 FILE 中讀寫場景"},
    {T::HelpQuit, "請執行中的 Pinewick 儲存場景並結束，然後離開"},
    {T::HelpHelp, "顯示此說明並離開"},
    {T::HelpVersion, "顯示版本並離開"},
    {T::HelpTreeMenu, "聖誕樹的選單（在聖誕樹上按右鍵）："},
    {T::HelpBoxMenu, "工具箱開啟時的選單："},
    {T::HelpLanguages, "選單使用使用者的語言；沒有該語言時使用英文："},
    {T::HelpKept, "場景儲存在設定檔 pinewick.ini 中："},
    {T::HelpSettingsPlace, "如果 $XDG_CONFIG_HOME/pinewick/（預設為 ~/.config/pinewick/）中有該檔案，\n"
                           "就用那裡的，否則用程式旁邊的；程式所在的資料夾無法儲存時，會存到使用者自己\n"
                           "的資料夾。使用 --settings FILE 時只用 FILE。\n"},
    {T::HelpPlaceInstalled, "在 %APPDATA%\\Pinewick 中。使用 --settings FILE 時只用 FILE。\n"},
    {T::HelpPlacePortable, "在程式旁邊；程式所在的資料夾無法儲存時，會存到 %APPDATA%\\Pinewick。\n"
                            "使用 --settings FILE 時只用 FILE。\n"},
    {T::HelpPlaceInstalledXdg, "只在 $XDG_CONFIG_HOME/pinewick/（預設為 ~/.config/pinewick/）中。\n"
                               "使用 --settings FILE 時只用 FILE。\n"},
}}};

// Particles are attached directly to names, as in "pinewick.ini에" or "FILE만", and some of them
// depend on the sound the name ends in. Replacing a name here may therefore call for a different
// particle. A help text may also quote a menu label, so Exit and CloseToolbox must match what
// HelpIntro says.
constexpr Table kKorean{"ko", "한국어", {{
    {T::Decorate, "장식하기"},
    {T::FreePlacement, "자유 배치"},
    {T::SceneType, "종류"},
    {T::Tree, "트리"},
    {T::Wreath, "리스"},
    {T::Options, "옵션"},
    {T::Size, "크기"},
    {T::SizeAuto, "자동"},
    {T::Size1, "1배"},
    {T::Size2, "2배"},
    {T::Size3, "3배"},
    {T::Size4, "4배"},
    {T::HideInFullScreen, "전체 화면일 때 숨기기"},
    {T::StartWithDesktop, "로그인할 때 시작"},
    {T::ReduceMotion, "동작 줄이기"},
    {T::MotionAuto, "자동"},
    {T::MotionOn, "켜기"},
    {T::MotionOff, "끄기"},
    {T::TrayIcon, "트레이에 아이콘 표시"},
    {T::About, "Pinewick 정보"},
    {T::Exit, "끝내기"},
    {T::Tidy, "정리하기"},
    {T::CloseToolbox, "도구 상자 닫기"},
    {T::TidyQuestion, "트리에 있는 장식을 모두 상자에 되돌릴까요?"},
    {T::AboutTitle, "Pinewick 정보"},
    {T::AboutNotice, "연말을 위한 바탕 화면 트리."},
    {T::SaveFailed, "설정을 저장하지 못했습니다."},
    {T::SaveNotReadWhole, "파일이 프로그램이 읽는 길이보다 길어서 그대로 두었습니다. 설정을 저장하려면 파일을 줄이세요."},
    {T::SaveCouldNotRead, "파일을 읽지 못해 그대로 두었습니다."},
    {T::SaveUnreadAtStart, "프로그램을 시작할 때 읽지 못해 이번에는 바꾸지 않습니다. 사용하려면 프로그램을 다시 시작하세요."},
    {T::SaveNoFolder, "시스템이 설정 폴더를 알려 주지 않습니다."},
    {T::SaveFileInUse, "다른 프로그램 사본이 이 파일을 사용하고 있습니다."},
    {T::AutostartOnFailed, "로그인할 때 Pinewick이 시작되도록 설정할 수 없습니다."},
    {T::AutostartOffFailed, "로그인할 때 Pinewick이 시작되지 않도록 설정할 수 없습니다."},
    {T::Yes, "예(Y)"},
    {T::No, "아니요(N)"},
    {T::Ok, "확인"},
    {T::HelpUsage, "사용법:"},
    {T::HelpIntro, "바탕 화면에 서 있는, 장식할 수 있는 크리스마스트리입니다. 트리를 오른쪽\n"
                   "클릭하면 메뉴가 열립니다. \"끝내기\"는 장면을 저장하고 끝냅니다. 도구 상자가\n"
                   "열려 있으면 먼저 \"도구 상자 닫기\"로 닫으세요."},
    {T::HelpDate, "이 날짜를 오늘로 삼기(월, 일): 1224는 크리스마스\n이브, 눈은 1210부터 1225까지 내림"},
    {T::HelpSettings, "장면을 FILE에서만 읽고 쓰기"},
    {T::HelpQuit, "실행 중인 Pinewick에 장면을 저장하고 끝내도록 요청"},
    {T::HelpHelp, "이 도움말을 보여 주고 끝내기"},
    {T::HelpVersion, "버전을 보여 주고 끝내기"},
    {T::HelpTreeMenu, "트리 메뉴(트리를 오른쪽 클릭):"},
    {T::HelpBoxMenu, "도구 상자가 열려 있을 때:"},
    {T::HelpLanguages, "메뉴는 사용자의 언어로, 그 언어가 없으면 영어로 표시됩니다:"},
    {T::HelpKept, "장면은 설정 파일 pinewick.ini에 저장됩니다:"},
    {T::HelpSettingsPlace, "$XDG_CONFIG_HOME/pinewick/(기본값 ~/.config/pinewick/)에 파일이 있으면\n"
                           "그곳, 없으면 프로그램 옆입니다. 프로그램 폴더에 저장할 수 없으면 사용자\n"
                           "폴더에 저장합니다. --settings FILE을 주면 FILE만 씁니다.\n"},
    {T::HelpPlaceInstalled, "%APPDATA%\\Pinewick에 있습니다. --settings FILE을 주면 FILE만 씁니다.\n"},
    {T::HelpPlacePortable, "pinewick.exe 옆입니다. 프로그램 폴더에 저장할 수 없으면 %APPDATA%\\Pinewick에\n"
                            "저장합니다. --settings FILE을 주면 FILE만 씁니다.\n"},
    {T::HelpPlaceInstalledXdg, "$XDG_CONFIG_HOME/pinewick/(기본값 ~/.config/pinewick/)에만 있습니다.\n"
                               "--settings FILE을 주면 FILE만 씁니다.\n"},
}}};
// clang-format on

constexpr std::array<const Table*, 14> kTables{
    &kJapanese,           &kEnglish, &kGerman, &kFrench,  &kSpanish,   &kItalian,
    &kPortuguese,         &kDutch,   &kPolish, &kRussian, &kUkrainian, &kChineseSimplified,
    &kChineseTraditional, &kKorean};

// Checks the tables that kTables lists, and no others. A new language thus needs two steps, its
// table and its line in kTables; a table left out of the list is neither checked here nor found by
// ByCode, nor offered by Languages.
constexpr bool AllComplete() {
    for (const Table* table : kTables) {
        // The array's length is written out, so the list and the number must agree. A pointer too
        // many does not compile. One too few leaves a null at the end, and following it here is
        // not a constant expression, so the static_assert below fails to build as well.
        if (!Complete(*table)) return false;
    }
    return true;
}
// Text and TextIn rest on this: they use the id as an index with no test for a missing text.
// Removing the check would turn a forgotten entry from a build error into a null pointer handed to
// the user interface.
static_assert(AllComplete(), "every language's table needs every text, in TextId order");

// The table in use. It is never null: it starts at a table, and SetLanguage assigns nothing but
// tables. The address is a constant, so Text already works while other files' globals are being
// initialised. It has no lock, so a call to SetLanguage must not run at the same time as readers
// on other threads.
const Table* g_table = &kJapanese;

// Gives TableFor one spelling to compare with, so "DE_de", "de_DE" and "De" are treated alike. It
// works byte by byte and is meant for language names, not for the texts of the tables, whose
// letters may take several bytes.
std::string Lower(std::string_view s) {
    std::string out(s);
    // std::tolower accepts only values of unsigned char, or EOF. Where char is signed, a byte
    // above 127 would be passed as a negative number without the inner cast, which is undefined
    // behaviour.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Finds a table by its exact code. Length and capitals count: "e" does not match "en", and "pt-br"
// does not match "pt-BR". The result points to a constant that lives for the whole run; null means
// that no table has this code, which each caller handles in its own way.
const Table* ByCode(std::string_view code) {
    for (const Table* table : kTables) {
        if (code == table->code) return table;
    }
    return nullptr;
}

// One language as a system names it: "de_DE.UTF-8", "pt-BR", "zh-Hant-TW", "sr@latin",
// "English". Nothing for one without a table; `none` tells that no language was named.
const Table* TableFor(std::string_view name, bool& none) {
    // Lower case from here on, so all the names and marks compared below must be written in lower
    // case too. "zh-Hant-TW" becomes "zh-hant-tw"; a mark written "Hant" would never be found.
    const std::string s = Lower(name);
    // Set on entry so that each return below leaves a defined answer, whatever the caller's
    // variable held. A null result with none still false means a real language that has no table.
    none = false;
    // The first of these characters ends the language part: "de_DE.UTF-8", "pt-BR" and "sr@latin"
    // are all cut at position 2. A name with none of them, such as "English", gives npos, and
    // substr then takes the whole string.
    const std::size_t end = s.find_first_of("_-.@");
    const std::string lang = s.substr(0, end);
    // "C", "C.UTF-8" and "POSIX" are the standard locale and say nothing about what the user
    // reads; an empty item, or one that starts with a separator such as ".UTF-8", names no
    // language either. SetLanguage has to tell these from an unknown language, since the first
    // leads to its unnamed choice and the second to English.
    if (lang.empty() || lang == "c" || lang == "posix") {
        none = true;
        return nullptr;
    }
    // Written-out names have no match among the codes, so they need lines of their own.
    // "English_United States.1252" is cut at the underscore to "english" and gets the English
    // table.
    if (lang == "english") return &kEnglish;
    if (lang == "japanese") return &kJapanese;
    // Two tables share this language, so the language part alone cannot decide. Both have a region
    // in their code, which ByCode would not find for the bare "zh"; this block must therefore
    // return a table in each case and not fall through.
    if (lang == "zh" || lang == "chinese") {
        // Traditional for Taiwan, Hong Kong and Macau or when the script says so.
        const std::string rest = end == std::string::npos ? "" : s.substr(end);
        // rest starts with the separator itself: "zh_TW.UTF-8" gives "_tw.utf-8", which holds
        // "_tw". The regions are listed with both separators so that two letters inside a longer
        // word do not count as a region. "hant" is long enough to be looked for on its own.
        for (const char* mark : {"hant", "_tw", "-tw", "_hk", "-hk", "_mo", "-mo"}) {
            if (rest.find(mark) != std::string::npos) return &kChineseTraditional;
        }
        // The default for Chinese: a name without a region or script, such as "zh" or "Chinese",
        // ends here, as does "zh_CN.UTF-8", whose rest "_cn.utf-8" holds none of the marks.
        return &kChineseSimplified;
    }
    // Portuguese users read the Brazilian table before English.
    if (lang == "pt") return &kPortuguese;
    // The plain case: the region no longer matters, so "fr_CA.UTF-8" looks for "fr". For "sv_SE"
    // nothing is found and null goes back with none false, which lets the caller try the next
    // language in its list.
    return ByCode(lang);
}

}  // namespace

// Takes languages as a list separated by colons, best first, and uses the first one that has a
// table. For "sv:de_DE:en" Swedish has none, so German is chosen and "en" is not looked at.
// unnamed is a table code for the case that the list names no language at all. One table is always
// chosen; there is no failure to report.
void SetLanguage(const std::string& languages, const std::string& unnamed) {
    // Remembers whether the list named a real language, even one without a table. It decides
    // between English and the unnamed choice at the end.
    bool named = false;
    std::size_t start = 0;
    // The comparison includes the size, so an empty list still gives one empty item, and so does
    // the place after a trailing colon. Both count as naming nothing. The loop ends because start
    // moves at least one place on each time and passes the size after the last item.
    while (start <= languages.size()) {
        std::size_t end = languages.find(':', start);
        // The last item has no colon after it and runs to the end of the string. Without this
        // line, end + 1 would wrap round from npos to 0 and the loop would start over.
        if (end == std::string::npos) end = languages.size();
        bool none = false;
        // The view avoids copying the list for each item. Its substr throws when start lies beyond
        // the end, which the loop's condition rules out; start equal to the size is allowed and
        // gives an empty view.
        if (const Table* table = TableFor(std::string_view(languages).substr(start, end - start), none)) {
            g_table = table;
            // Leaves at the first match, so the order of the list is the order of preference and
            // the fallbacks below are not reached.
            return;
        }
        // Once true it stays true: in "sv:C" the second item does not undo the first. For "C"
        // alone none is true and named remains false.
        named = named || !none;
        start = end + 1;
    }
    // Looked up by exact code, without the cutting and lower case that TableFor applies: "de"
    // works here, "de_DE" does not. An empty or unknown code gives null, which the next line
    // covers.
    const Table* fallback = ByCode(unnamed);
    // Three outcomes. "sv_SE" was named but has no table, so the user gets English. "C" with
    // unnamed "de" gives German. "C" with an empty or unknown unnamed gives Japanese, the table
    // g_table also starts with. The test of fallback keeps null out of g_table.
    g_table = named ? &kEnglish : fallback ? fallback : &kJapanese;
}

// Tells the code of the table in use, such as "de", which TextIn accepts in turn. The reference is
// to a string kept for that one language, so it stays valid but does not follow a later
// SetLanguage; call again to learn the new choice.
const std::string& Language() {
    // The tables hold plain pointers, and a reference to a std::string needs an object that
    // outlives the call. The strings are therefore made once, at the first call, and kept; the
    // language guarantees that this happens only once even if threads arrive together.
    static const auto codes = [] {
        std::array<std::string, kTables.size()> out;
        // Same order as kTables, so the index found in the search below fits both arrays.
        for (std::size_t i = 0; i < kTables.size(); ++i) out[i] = kTables[i]->code;
        return out;
    }();
    for (std::size_t i = 0; i < kTables.size(); ++i) {
        // Compares addresses, not codes: g_table always holds one of the pointers listed in
        // kTables, so one of them matches.
        if (kTables[i] == g_table) return codes[i];
    }
    // Needed for the compiler only, as the loop finds the table in use. It would name the first
    // table, Japanese.
    return codes[0];
}

// The id is the index, which the build-time check makes valid for every id below Count; Count
// itself would read past the end. The pointer stays valid for the whole run, but it belongs to the
// language in use now. After a SetLanguage, texts already shown or stored must be fetched again.
const char* Text(TextId id) { return g_table->entries[std::size_t(id)].text; }

// Lists all languages in the order of kTables, Japanese first and Korean last, whichever is in
// use. The name is in the language itself, "Deutsch" and not "German", so that users can recognise
// their own in a list they otherwise cannot read.
std::vector<LanguageInfo> Languages() {
    std::vector<LanguageInfo> out;
    for (const Table* table : kTables) out.push_back({table->code, table->name});
    return out;
}

// Reads a text in a given language without touching g_table, so the language in use stays as it
// is. The code must be spelled as in its table, "pt-BR" and not "pt".
const char* TextIn(const std::string& code, TextId id) {
    const Table* table = ByCode(code);
    // There is no fallback to English here, unlike in SetLanguage: an unknown code gives null, and
    // the caller has to test for it before using the text.
    return table ? table->entries[std::size_t(id)].text : nullptr;
}

// Reads the user's language from the environment. Just one variable supplies the answer, and the
// values are not combined: with LANGUAGE "sv:de" and LANG "en_US.UTF-8" the result is "sv:de", for
// which SetLanguage chooses German and not English.
std::string EnvironmentLanguages() {
    // The order is the priority. LANGUAGE comes first because it may hold a whole list of
    // preferences, as gettext defines it; the other three follow in the order POSIX gives them,
    // with LC_ALL overriding the category and LANG as the general default.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty counts as not set, so an empty LC_ALL does not hide
        // LANG. The return copies the value into a string of its own, which matters because the
        // memory behind getenv may change when the environment is altered.
        if (value && *value) return value;
    }
    // Nothing is set. SetLanguage reads the empty string as a list that names no language and so
    // goes to its unnamed choice, not to English.
    return "";
}

}  // namespace pw
