-- Tables of the three kinds of database the station works on: the journal
-- of system databases, a system database and an item bank.
--
-- The station reads many tables by column position (0-based), so the order
-- of the columns below is part of the format: every column stands at the
-- position the station reads it from. Columns the station reads by name
-- carry that name. Types are the declared SQLite types of the database
-- layer (src/db/column_types.h):
--   VARCHAR(n)   short text (the provider's type 202; coded in a coded bank)
--   LONGTEXT     memo (long text; never coded)
--   INTEGER      byte, integer, long integer; INTEGER PRIMARY KEY is an autonumber
--   DOUBLE       single and double
--   DATETIME     date and time, stored as text "yyyy-MM-dd HH:mm:ss"
--   BOOLEAN      yes/no, stored as 0 or 1
--   LONGBINARY   OLE objects and images
--
-- Indexes follow the tables they serve, each for the statements the
-- station runs on that table (named beside it), so that no statement of a
-- run reads a whole table to find a few rows.
--
-- Format of this file: a marker line "-- database: journal|system|bank"
-- starts the statements of one kind of database; each statement ends with
-- ";" at the end of a line; comments start with "--". demo/schema.h loads it.


-- database: journal

-- Journal of system databases (a file with the extension .adm). The
-- start-up window lists its rows in table order and checks the typed
-- password against the row chosen.
CREATE TABLE Spisok (
  idSDB     INTEGER PRIMARY KEY,  -- 0: number of the entry; not read
  pathSDB   VARCHAR(255),         -- 1: full path of the system database (start-up window)
  nameSDB   VARCHAR(100),         -- 2: name shown in the journal box (start-up window)
  parol     VARCHAR(50)           -- 3: password, plain text, compared case-sensitively and untrimmed (start-up window)
);


-- database: system

-- Library header; one row. The main window shows positions 1 and 2 in the
-- status bar; the identification window reads struct and level1..level4.
CREATE TABLE BSTLevel0 (
  idLib     INTEGER PRIMARY KEY,  -- 0: not read
  nameLib   VARCHAR(100),         -- 1: name of the library (LibraryName, main window)
  nameLib2  VARCHAR(100),         -- 2: second name, shown after " - " when it differs (main window)
  struct    INTEGER,              -- 3: number of levels in use, 1..4, the person level included (identification)
  level1    VARCHAR(50),          -- 4: caption of group level 1 (identification)
  level2    VARCHAR(50),          -- 5: caption of group level 2 (identification)
  level3    VARCHAR(50),          -- 6: caption of group level 3 (identification)
  level4    VARCHAR(50)           -- 7: caption of the person level (identification, in-testing message)
);

-- Group level 1 of the examinee library; listed ordered by shifr.
CREATE TABLE BSTLevel1 (
  id1       INTEGER PRIMARY KEY,  -- 0: id of the group, 16-bit (identification)
  shifr     VARCHAR(50)           -- 1: text shown in the level's box (identification)
);

-- Group level 2; rows of one level-1 group, ordered by shifr.
CREATE TABLE BSTLevel2 (
  id2       INTEGER PRIMARY KEY,  -- 0: id of the group, 16-bit (identification)
  shifr     VARCHAR(50),          -- 1: text shown in the level's box (identification)
  id1       INTEGER               -- 2: id of the parent BSTLevel1 row (identification)
);
-- "select * from BSTLevel2 where id1=? order by shifr" (identification)
CREATE INDEX BSTLevel2_id1 ON BSTLevel2 (id1);

-- Group level 3; rows of one level-2 group, ordered by shifr.
CREATE TABLE BSTLevel3 (
  id3       INTEGER PRIMARY KEY,  -- 0: id of the group, 16-bit (identification)
  shifr     VARCHAR(50),          -- 1: text shown in the level's box (identification)
  id2       INTEGER               -- 2: id of the parent BSTLevel2 row (identification)
);
-- "select * from BSTLevel3 where id2=? order by shifr" (identification)
CREATE INDEX BSTLevel3_id2 ON BSTLevel3 (id2);

-- Persons (examinees); rows of one level-3 group, ordered by fio.
CREATE TABLE BSTLevel4 (
  idst      INTEGER PRIMARY KEY,  -- 0: id of the examinee, 1..32767 (identification, retake check, registration)
  fio       VARCHAR(100),         -- 1: full name (identification)
  dr        DATETIME,             -- 2: date of birth, shown after namesakes' names (identification)
  kod       VARCHAR(20),          -- 3: access code; Null or blank: no code asked (identification)
  intest    VARCHAR(255),         -- 4: in-testing marker: empty, or today's short date, "-" and the test name
                                  --    (written by the retake check, emptied by registration and by a later day's list)
  id3       INTEGER               -- 5: id of the parent BSTLevel3 row (identification)
);
-- "select * from BSTLevel4 where id3=? order by fio" (identification)
CREATE INDEX BSTLevel4_id3 ON BSTLevel4 (id3);

-- Item banks of the library.
CREATE TABLE RGBT (
  counter   INTEGER PRIMARY KEY,  -- 0: id of the bank's library entry, referred to by bibliotest.field01 (main window)
  NTZname   VARCHAR(100),         -- 1: name of the bank, text of its node in the library tree (main window)
  dbName    VARCHAR(255)          -- 2: full path of the bank file, key of its node and data source (main window, bank opening)
);

-- Tests of the library.
CREATE TABLE bibliotest (
  counter   INTEGER PRIMARY KEY,  -- 0: id of the library test, matched against grafik position 2 (main window)
  field01   INTEGER,              -- 1: RGBT.counter of the bank holding the test (main window)
  field02   INTEGER,              -- 2: id of the test inside its bank, Regim.idTest (IdTest; main window)
  field03   VARCHAR(255)          -- 3: name of the test, text of its node (TestName; main window)
);
-- "select * from bibliotest where field01=" a bank (main window)
CREATE INDEX bibliotest_field01 ON bibliotest (field01);

-- Testing schedule: which library tests are admitted on which date.
CREATE TABLE grafik (
  idGrafik  INTEGER PRIMARY KEY,  -- 0: not read
  field01   DATETIME,             -- 1: date of the entry, time 00:00:00; counts when it is today (main window)
  field02   INTEGER               -- 2: bibliotest.counter of the admitted test (main window)
);
-- today's entries: "SELECT * FROM grafik Where field01=" today (main window)
CREATE INDEX grafik_field01 ON grafik (field01);

-- Results, one row per registered run.
CREATE TABLE RTfirst (
  ns        INTEGER PRIMARY KEY,  -- 0: run number, automatic; RTsecond.ns (registration)
  idNTZ     INTEGER,              -- 1: id of the bank, the bank's RGBT.counter (registration, retake check)
  idTest    INTEGER,              -- 2: id of the test in the bank (registration, retake check)
  idST      INTEGER,              -- 3: BSTLevel4.idst of the examinee (registration, retake check)
  dataTest  DATETIME,             -- 4: date of the run (registration, retake check)
  timeTest  VARCHAR(20),          -- 5: duration of the run in the long time format (registration)
  zachet    BOOLEAN,              -- 6: passed: the pass word was "Зачет" (registration)
  ball      DOUBLE,               -- 7: grade mark as a number (registration)
  ocenka    VARCHAR(20),          -- 8: grade mark as text (registration)
  reiting   VARCHAR(20),          -- 9: rating out of 100 as text (registration)
  nameOcen  VARCHAR(50)           -- 10: grade name (registration)
);
-- the retake check: a result of this examinee for this test today
CREATE INDEX RTfirst_person ON RTfirst (idST, idNTZ, idTest, dataTest);

-- Results per item of a registered run.
CREATE TABLE RTsecond (
  idRT      INTEGER PRIMARY KEY,  -- 0: automatic; not written
  ns        INTEGER,              -- 1: run number, RTfirst.ns (registration)
  nomer     INTEGER,              -- 2: position of the item in the run, from 1 (registration)
  idtz      INTEGER,              -- 3: id of the item, TestZad.idtz (registration)
  rez       VARCHAR(1),           -- 4: verdict "V" right, "N" wrong, "S" skipped or never shown (registration)
  order1    VARCHAR(255),         -- 5: wrong answers only: ids of options or elements as shown, each followed by "#"
  order2    VARCHAR(255),         -- 6: wrong answers only: ids of the right-hand matching column as shown, each followed by "#"
  otvet     LONGTEXT              -- 7: wrong answers only: the answer given (registration)
);
-- Registration looks up the rows of one run number.
CREATE INDEX RTsecond_ns ON RTsecond (ns);


-- database: bank

-- The bank's own entry; only the first row is read when the bank opens.
CREATE TABLE RGBT (
  counter   INTEGER PRIMARY KEY,  -- 0: id of the bank (IdNTZ; bank opening, registration)
  NTZname   VARCHAR(100)          -- 1: name of the bank, coded in a coded bank (NtzName; bank opening)
);

-- Regime of each test, one row per test (test start). Columns marked
-- "decoded" are read through the field decoder; short text columns among
-- them are coded in a coded bank, number columns stay plain.
CREATE TABLE Regim (
  idRegim   INTEGER PRIMARY KEY,  -- 0: not read
  idTest    INTEGER,              -- 1: id of the test; bibliotest.field02 (test start)
  FormaControl VARCHAR(3),        -- 2: decoded: allowed control modes, "0"/"1" for hard, soft, self-control
  SelectMode INTEGER,             -- 3: decoded: selection mode 1..5; read raw again by the conditions form
  nameRegim VARCHAR(100),         -- 4: name of the regime in the authoring tool; not read
  TimeMode  INTEGER,              -- 5: decoded: time mode 1 none, 2 whole test, 3 per item, 4 examinee decides
  TimeLimit DOUBLE,               -- 6: decoded: overall time limit in minutes, read in time mode 2 only
  ShowResult INTEGER,             -- 7: raw: verdict of each answer: 1 off, 3 examinee chooses, other or Null on
  ShowClock INTEGER,              -- 8: raw: clock, coded as column 7
  ShowCounter INTEGER,            -- 9: raw: item counter, coded as column 7
  ResultDisplay VARCHAR(3),       -- 10: decoded: result screen shows "1" pass word, grade, rating
  reserve11 INTEGER,              -- 11: not read
  reserve12 INTEGER,              -- 12: not read
  reserve13 INTEGER,              -- 13: not read
  ScoringMethod INTEGER,          -- 14: decoded: scoring method 1, 2 or 3
  GradeScale VARCHAR(255),        -- 15: decoded: grade scale "mark#name#bound#..."; Null: built-in scale, blank: built-in scale B
  PassGrade INTEGER,              -- 16: decoded: index of the lowest passing grade; Null: 1
  KeepOrder BOOLEAN,              -- 17: decoded: keep the items in draw order; Null: true
  reserve18 INTEGER,              -- 18: not read
  reserve19 INTEGER,              -- 19: not read
  reserve20 INTEGER,              -- 20: not read
  UseMera3  BOOLEAN               -- 21: raw: the item measure is mera3 instead of mera2
);
-- "select * from Regim where idTest=" the test (test start)
CREATE INDEX Regim_idTest ON Regim (idTest);

-- Structure of each test: how many items to draw from which topic, in
-- NodesOrder (item selection).
CREATE TABLE TreeTest (
  idTree    INTEGER PRIMARY KEY,  -- 0: not read
  idtest    INTEGER,              -- 1: id of the test, Regim.idTest (item selection)
  id1       INTEGER,              -- 2: topic level 1, matched against TestZad.id1 (item selection)
  id2       INTEGER,              -- 3: topic level 2, matched against TestZad.id2 (item selection)
  id3       INTEGER,              -- 4: topic level 3, matched against TestZad.id3 (item selection)
  KolTZ     INTEGER,              -- 5: number of items to draw from the topic; 0 or less draws none (item selection)
  NodesOrder INTEGER              -- 6: order of the nodes (item selection)
);
-- "select * from TreeTest where idtest = " the test " ORDER BY NodesOrder" (item selection)
CREATE INDEX TreeTest_idtest ON TreeTest (idtest, NodesOrder);

-- Test items, one row per item (item selection, item loaders, review).
CREATE TABLE TestZad (
  idtz      INTEGER PRIMARY KEY,  -- 0: id of the item (item selection, item loaders)
  id1       INTEGER,              -- 1: topic level 1 (item selection)
  id2       INTEGER,              -- 2: topic level 2 (item selection)
  id3       INTEGER,              -- 3: topic level 3 (item selection)
  nametz    VARCHAR(100),         -- 4: name of the item (review of wrong answers)
  TypeTZ    INTEGER,              -- 5: item kind 1-2 open answer, 3-6 choice, 11-13 ordering, 21-23 matching (item loaders)
  KeyTZ     BOOLEAN,              -- 6: decisive item for scoring method 2 (item selection, scoring)
  noteTZ    LONGTEXT,             -- 7: author's note; not read
  TimeTZ    DOUBLE,               -- 8: time allowed in minutes, used in time mode 3; Null: 0 (item loaders)
  Fraza     VARCHAR(255),         -- 9: decoded: instruction line above the item (item loaders)
  Scheme    VARCHAR(10),          -- 10: decoded: layout scheme digits; 2nd: grid columns of the options, elements
                                  --     or left matching column, 3rd: of the right matching column (layouts)
  ElemLeft0 DOUBLE,               -- 11: element cell, region 0, left, as a fraction of the item area width (layouts)
  ElemTop0  DOUBLE,               -- 12: region 0 top, fraction of the item area height
  ElemWidth0 DOUBLE,              -- 13: region 0 width, fraction of the width
  ElemHeight0 DOUBLE,             -- 14: region 0 height, fraction of the height
  ElemLeft1 DOUBLE,               -- 15: element cell, region 1 (right matching column), left
  ElemTop1  DOUBLE,               -- 16: region 1 top
  ElemWidth1 DOUBLE,              -- 17: region 1 width
  ElemHeight1 DOUBLE,             -- 18: region 1 height
  mera1     DOUBLE,               -- 19: order of the item in selection mode 1 (item selection)
  mera2     DOUBLE,               -- 20: measure 0..1, selection mode 2 and the level bands of modes 4, 5; scoring weight
  mera3     DOUBLE                -- 21: second measure 0..1, used instead of mera2 when Regim.UseMera3
);
-- "SELECT * FROM TestZad  WHERE id1=a AND id2=b AND id3=c" (item selection)
CREATE INDEX TestZad_topic ON TestZad (id1, id2, id3);
-- the same with a measure band " AND mera2 BETWEEN lo and hi" (mera3 when
-- Regim.UseMera3; selection modes 4 and 5): the band's items are found
-- without reading every item of the topic
CREATE INDEX TestZad_topic_mera2 ON TestZad (id1, id2, id3, mera2);
CREATE INDEX TestZad_topic_mera3 ON TestZad (id1, id2, id3, mera3);

-- Content of open-answer and choice items (kinds 1-6), one row per item.
CREATE TABLE OpenClose (
  idOC      INTEGER PRIMARY KEY,  -- 0: not read
  idTZ      INTEGER,              -- 1: TestZad.idtz (item loaders)
  ContLeft  DOUBLE,               -- 2: content region left, fraction of the item area width (layouts)
  ContTop   DOUBLE,               -- 3: content region top, fraction of the height
  ContWidth DOUBLE,               -- 4: content region width
  ContHeight DOUBLE,              -- 5: content region height
  Soderg    VARCHAR(255),         -- 6: decoded: content text; in a plain bank also a picture: OLE.idOle as text
  AllRight  BOOLEAN,              -- 7: choice items: all correct options are required (item loaders)
  ContPict  INTEGER               -- 8: coded bank, kinds 2, 4, 6: the content picture, IMAGE.idImage (item loaders)
);
-- "SELECT * FROM OpenClose WHERE idTZ=" the item (item loaders)
CREATE INDEX OpenClose_idTZ ON OpenClose (idTZ);

-- Reference answers of open-answer items (kinds 1, 2), one row per accepted answer.
CREATE TABLE OpenOtvet (
  idOO      INTEGER PRIMARY KEY,  -- 0: not read
  idtz      INTEGER,              -- 1: TestZad.idtz (item loaders)
  Otvet     VARCHAR(255)          -- 2: decoded: accepted answer; "#$#" alone accepts the empty answer,
                                  --    a word ending in "#$#" is a prefix, "*" matches any one character
);
-- "select * from OpenOtvet where idtz=" the item (item loaders)
CREATE INDEX OpenOtvet_idtz ON OpenOtvet (idtz);

-- Options of choice items (kinds 3-6), one row per option.
CREATE TABLE CloseOtvet (
  idCO      INTEGER PRIMARY KEY,  -- 0: id of the option (item loaders, review)
  idtz      INTEGER,              -- 1: TestZad.idtz (item loaders)
  Otvet     VARCHAR(255),         -- 2: decoded: option text; in a plain bank, kinds 5, 6: OLE.idOle as text
  Pravilno  BOOLEAN,              -- 3: the option is correct (item loaders)
  OtvPict   INTEGER               -- 4: coded bank, kinds 5, 6: the option picture, IMAGE.idImage (item loaders)
);
-- "select * from CloseOtvet where idtz=" the item (item loaders)
CREATE INDEX CloseOtvet_idtz ON CloseOtvet (idtz);

-- Elements of ordering items (kinds 11-13), one row per element.
CREATE TABLE OrderAll (
  idOA      INTEGER PRIMARY KEY,  -- 0: id of the element (item loaders, review)
  idtz      INTEGER,              -- 1: TestZad.idtz (item loaders)
  IsPict    INTEGER,              -- 2: 1: the element is a picture, 0: a text (item loaders)
  Element   VARCHAR(255),         -- 3: decoded: element text; in a plain bank a picture: OLE.idOle as text
  Poz       INTEGER,              -- 4: correct position of the element, from 1 (answer evaluation)
  ElemPict  INTEGER               -- 5: coded bank, picture elements: IMAGE.idImage (item loaders)
);
-- "Select * from OrderAll where idtz=" the item (item loaders)
CREATE INDEX OrderAll_idtz ON OrderAll (idtz);

-- Pairs of matching items (kinds 21-23), one row per pair; an empty left
-- or right text makes an incomplete pair whose other element stands alone.
CREATE TABLE Sootvt (
  idS       INTEGER PRIMARY KEY,  -- 0: id of the pair (item loaders, answer evaluation)
  idtz      INTEGER,              -- 1: TestZad.idtz (item loaders)
  LeftText  VARCHAR(255),         -- 2: decoded: left element text; in a plain bank, kind 22: OLE.idOle as text
  RightText VARCHAR(255),         -- 3: decoded: right element text; in a plain bank, kinds 22, 23: OLE.idOle as text
  LeftPict  INTEGER,              -- 4: coded bank, kind 22: left picture, IMAGE.idImage (item loaders)
  RightPict INTEGER               -- 5: coded bank, kinds 22, 23: right picture, IMAGE.idImage (item loaders)
);
-- "Select * from Sootvt where idtz=" the item (item loaders)
CREATE INDEX Sootvt_idtz ON Sootvt (idtz);

-- Display options, one row per item and the default row idtz = 9999 for
-- items without one (display options). Three style groups of twelve
-- columns: instruction line (2-13), content (14-25), answer elements (26-37).
-- All columns are read through the field decoder; FontName is coded in a
-- coded bank. Colours are RGB numbers, red in the low byte.
CREATE TABLE ORBoptions (
  idOpt     INTEGER PRIMARY KEY,  -- 0: not read
  idtz      INTEGER,              -- 1: TestZad.idtz, or 9999 for the default row
  FrFontName VARCHAR(50),         -- 2: instruction line: font name
  FrFontSize INTEGER,             -- 3: font size in points
  FrFontBold BOOLEAN,             -- 4: bold
  FrFontItalic BOOLEAN,           -- 5: italic
  FrFontUnderline BOOLEAN,        -- 6: underline
  FrFontStrikethru BOOLEAN,       -- 7: strikethrough
  FrForeColor INTEGER,            -- 8: text colour
  FrBackStyle INTEGER,            -- 9: 0 transparent, 1 opaque
  FrBackColor INTEGER,            -- 10: background colour
  FrClipPicture BOOLEAN,          -- 11: not applied to the instruction line
  FrBordered BOOLEAN,             -- 12: not applied to the instruction line
  FrAlignment INTEGER,            -- 13: 0 left, 1 right, 2 centre (applied to the instruction line only)
  SoFontName VARCHAR(50),         -- 14: content: font name
  SoFontSize INTEGER,             -- 15: font size
  SoFontBold BOOLEAN,             -- 16: bold
  SoFontItalic BOOLEAN,           -- 17: italic
  SoFontUnderline BOOLEAN,        -- 18: underline
  SoFontStrikethru BOOLEAN,       -- 19: strikethrough
  SoForeColor INTEGER,            -- 20: text colour
  SoBackStyle INTEGER,            -- 21: 0 transparent, 1 opaque
  SoBackColor INTEGER,            -- 22: background colour
  SoClipPicture BOOLEAN,          -- 23: content picture at its own size, clipped, instead of zoomed
  SoBordered BOOLEAN,             -- 24: single-line border around the content
  SoAlignment INTEGER,            -- 25: not applied
  OtFontName VARCHAR(50),         -- 26: answer elements: font name
  OtFontSize INTEGER,             -- 27: font size
  OtFontBold BOOLEAN,             -- 28: bold
  OtFontItalic BOOLEAN,           -- 29: italic
  OtFontUnderline BOOLEAN,        -- 30: underline
  OtFontStrikethru BOOLEAN,       -- 31: strikethrough
  OtForeColor INTEGER,            -- 32: text colour
  OtBackStyle INTEGER,            -- 33: 0 transparent, 1 opaque
  OtBackColor INTEGER,            -- 34: background colour
  OtClipPicture BOOLEAN,          -- 35: element pictures at their own size, clipped, instead of zoomed
  OtBordered BOOLEAN,             -- 36: single-line border around each element
  OtAlignment INTEGER,            -- 37: not applied
  FormBackColor INTEGER           -- 38: background of the window, the item area, the circles and check boxes
);
-- "SELECT * FROM ORBoptions WHERE idtz=? OR idtz=9999" (display options)
CREATE INDEX ORBoptions_idtz ON ORBoptions (idtz);

-- Pictures of a plain bank: OLE objects as Access stores them (Access's
-- OLE header around an OLE 1.0 object, for example a PBrush bitmap).
CREATE TABLE OLE (
  idOle     INTEGER PRIMARY KEY,  -- 0: id of the picture, referred to from the item tables (pictures)
  object    LONGBINARY,           -- 1: the OLE object (pictures)
  nameOle   VARCHAR(100)          -- 2: what the picture shows; a screen reader's name for it
);

-- Pictures of a coded bank: image files (PNG, JPEG, GIF or BMP bytes).
CREATE TABLE IMAGE (
  idImage   INTEGER PRIMARY KEY,  -- 0: id of the picture, referred to from the picture columns (pictures)
  image     LONGBINARY,           -- 1: the image (pictures)
  nameImage VARCHAR(100)          -- 2: what the picture shows, coded; a screen reader's name for it
);
