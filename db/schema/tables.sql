/*
 * Tables of the invoicing application's database that Velora SAP works on, and those of the
 * home-service add-on. Used to create a fresh database (demo, tests); on a customer's machine the
 * invoicing application owns these tables and Velora SAP only relies on their columns and keys.
 *
 * The database's default character set is WIN1252. No foreign keys: the invoicing application
 * writes its rows in its own order and keeps its own integrity.
 */

/* ---- Tables of the invoicing application ---- */

/* The provider's company record: one row. */
CREATE TABLE ENTREPRISE (
    ENT_RAISOC             VARCHAR(64) NOT NULL,
    ENT_DETAIL             VARCHAR(64),
    ENT_ADR1               VARCHAR(38),
    ENT_ADR2               VARCHAR(38),
    ENT_BP                 VARCHAR(15),
    ENT_CP                 VARCHAR(10),
    ENT_VILLE              VARCHAR(54),
    ENT_PAYS               VARCHAR(54),
    ENT_TEL                VARCHAR(10),
    ENT_FAX                VARCHAR(10),
    ENT_WEB                VARCHAR(64),
    ENT_MAIL               VARCHAR(64),
    ENT_TYPE               VARCHAR(30),
    ENT_SIRET              VARCHAR(64),
    ENT_APE                VARCHAR(10),
    ENT_NUM_TVA            VARCHAR(64),
    ENT_NOM_BANQUE         VARCHAR(20),
    ENT_CODE_BQE           VARCHAR(5),
    ENT_CODE_GUICHET_BQE   VARCHAR(5),
    ENT_NUM_COMPTE_BQE     VARCHAR(11),
    ENT_NUM_CLE_RIB_BQE    VARCHAR(2),
    ENT_AUTO_ENTREPRENEUR  CHAR(1),
    ENT_LIEU_DIT           VARCHAR(38),
    ENT_PREF_TEL           VARCHAR(5),
    ENT_PREF_FAX           VARCHAR(5),
    ENT_PREF_PORT          VARCHAR(5),
    ENT_PORTABLE           VARCHAR(10),
    ENT_SIREN              VARCHAR(9),
    ENT_NAF                VARCHAR(5),
    ENT_DETAIL_1           VARCHAR(40),
    ENT_DETAIL_2           VARCHAR(40),
    ENT_DETAIL_3           VARCHAR(40),
    NAF_FORCER             CHAR(1),
    CGA                    VARCHAR(1),
    NUM_TVA_INTRA          VARCHAR(13),
    DT_DEBUT_ACT           TIMESTAMP,
    ACCRE                  CHAR(1),
    PREV_LIB               CHAR(1),
    DATE_DEB_ACCRE         TIMESTAMP,
    ACTIVITE               SMALLINT,
    EN_COURS_IMMAT_SIRET   VARCHAR(1),
    ENT_DOM                VARCHAR(1),
    ENT_CAISSE             VARCHAR(1),
    ENT_CIPAV_PRINC        VARCHAR(1),
    ENQ_SATIF              CHAR(1),
    ENT_CAPE               CHAR(1),
    ENT_CAPE_RAISOC        CHAR(30),
    ENT_CAPE_SIEGE         CHAR(30),
    ENT_CAPE_DATE_FIN      TIMESTAMP,
    ENT_RCS                CHAR(1),
    ENT_RM                 CHAR(1),
    ENT_SIREN_CAPE         VARCHAR(9),
    CIV_DIRIGEANT          VARCHAR(20),
    PRENOM_DIRIGEANT       VARCHAR(26),
    NOM_DIRIGEANT          VARCHAR(54),
    ENT_ASS_PRO            CHAR(1),
    ENT_ASS_RAISOC         VARCHAR(30),
    ENT_ASS_ADR            VARCHAR(150),
    ENT_ASS_DT_CONTRAT     TIMESTAMP,
    ENT_ASS_NUMCONTRAT     VARCHAR(30),
    ENT_ASS_COUV           VARCHAR(40),
    NUM_RCS                VARCHAR(60),
    NUM_RM                 VARCHAR(30),
    ENT_ALSACE             CHAR(1),
    ENT_MOSELLE            CHAR(1),
    ENT_FORMATEUR          CHAR(1),
    NUM_FORMATEUR          VARCHAR(20),
    LATITUDE               VARCHAR(20),
    LONGITUDE              VARCHAR(20),
    ADR_FORCEE             CHAR(1),
    PROF_REGLEMENTEE       CHAR(1),
    ENT_MGR                CHAR(1),
    INFO_TVA               CHAR(1),
    SSI                    CHAR(1),
    ANNEE_SSI              SMALLINT,
    ENT_ADR_F              CHAR(1),
    ENT_ADR_1_FACT         VARCHAR(38),
    ENT_ADR_2_FACT         VARCHAR(38),
    ENT_LIEU_DIT_FACT      VARCHAR(38),
    ENT_ADR_BP_FACT        VARCHAR(15),
    ENT_ADR_CP_FACT        VARCHAR(10),
    ENT_ADR_VILLE_FACT     VARCHAR(54),
    CONSTRAINT PK_ENTREPRISE PRIMARY KEY (ENT_RAISOC)
);

/* General parameters of the invoicing application: one row. */
CREATE TABLE PARAM_GENE_APPLI (
    APP_MDP  CHAR(1),
    PWD      VARCHAR(255)
);

/* Clients. */
CREATE TABLE CLIENT (
    CLI_CODE          VARCHAR(7) NOT NULL,
    CLI_RAISOC        VARCHAR(60),
    COD_CIV           VARCHAR(5),
    CLI_ACTIVITE      VARCHAR(60),
    CLI_SITE_WEB      VARCHAR(40),
    CLI_REMISE        DOUBLE PRECISION,
    CLI_ADR_F         SMALLINT,
    DF_TYPE_PAIEMENT  VARCHAR(20),
    CIVILITE          INTEGER,
    CODE_PROSPECT     VARCHAR(30),
    ACTIF             CHAR(1),
    SIRET             VARCHAR(14),
    NUM_TVA_INTRA     VARCHAR(20),
    CLI_ADR_FACT      SMALLINT,
    PRG_FIDELITE      CHAR(1),
    CONSTRAINT PK_CLIENT PRIMARY KEY (CLI_CODE)
);

/* Client addresses (only the columns read here). */
CREATE TABLE CLI_ADR (
    CLI_CODE   VARCHAR(7),
    CLI_CP     VARCHAR(10),
    CLI_VILLE  VARCHAR(54)
);

/* Main address of a client. */
CREATE TABLE CLI_ADR_SIEGE (
    CLI_CODE          VARCHAR(7) NOT NULL,
    CLI_ADR1          VARCHAR(38),
    CLI_ADR2          VARCHAR(38),
    CLI_LIEU_DIT      VARCHAR(38),
    CLI_BP            VARCHAR(15),
    CLI_CP            VARCHAR(10),
    CLI_VILLE         VARCHAR(54),
    CLI_PAYS          VARCHAR(54),
    CLI_LAT           VARCHAR(20),
    CLI_LONG          VARCHAR(20),
    CLI_KMS           DOUBLE PRECISION,
    CLI_TEMPS_TRAJET  VARCHAR(40),
    CODE_CANTON       SMALLINT,
    ADR_INCONNUE      CHAR(1),
    ADR_FORCEE        CHAR(1),
    CONSTRAINT PK_CLI_ADR_SIEGE PRIMARY KEY (CLI_CODE)
);

/* Titles, joined to documents on CODE_CIV. */
CREATE TABLE CIVILITES (
    CODE_CIV      VARCHAR(5),
    LIB_CIV       VARCHAR(50),
    CIV_PRO       SMALLINT,
    SUPP_POSS     CHAR(1),
    PRG_FIDELITE  CHAR(1)
);

/* Quotes, invoices (FA), credit notes (AV) and deposit credit notes (AA): one header per document. */
CREATE TABLE FACTDEV (
    DF_NUM             VARCHAR(15) NOT NULL,
    DF_TYPE            VARCHAR(2) NOT NULL,
    DF_REF             VARCHAR(64),
    DF_DATE            TIMESTAMP,
    DF_REMISE          DOUBLE PRECISION,
    DF_ACOMPTE         DOUBLE PRECISION,
    CLI_CODE           VARCHAR(7) NOT NULL,
    CLI_RAISOC         VARCHAR(60),
    CLI_ADR1           VARCHAR(38),
    CLI_ADR2           VARCHAR(38),
    CLI_LIEU_DIT       VARCHAR(38),
    CLI_BP             VARCHAR(15),
    CLI_CP             VARCHAR(10),
    CLI_VILLE          VARCHAR(54),
    CLI_PAYS           VARCHAR(54),
    DF_COM             VARCHAR(255),
    DF_TYPE_REMISE     CHAR(1),
    TVA_NON_APPLIC     CHAR(1),
    COD_CIV            VARCHAR(5),
    DF_REGLEE          VARCHAR(1),
    MNT_REMISE         DOUBLE PRECISION,
    DF_DATE_REGLEE     TIMESTAMP,
    RECETTE_ID         INTEGER,
    DF_TYPE_PAIEMENT   VARCHAR(20),
    ID_EXERCICE        INTEGER,
    DF_MONTANT         DOUBLE PRECISION,
    DF_VALIDE          CHAR(1),
    DF_ANNULEE         VARCHAR(1),
    DF_FA_AV_ASS       VARCHAR(15),
    CIVILITE           INTEGER,
    DF_DEV_FACT        VARCHAR(1),
    AVOIR_DEVIS        CHAR(1),
    DF_TEXTE_LIBRE     BLOB SUB_TYPE TEXT,
    DF_DATE_ECHEANCE   TIMESTAMP,
    ACPT_DV_FORC       CHAR(1),
    DF_DEBOURS         CHAR(1),
    INT_CODE           VARCHAR(7),
    DF_DEV_BDC         CHAR(1),
    NUM_BDC_CLIENT     VARCHAR(30),
    CLI_ADR_FACT       SMALLINT,
    CLI_ADR1_FACT      VARCHAR(38),
    CLI_ADR2_FACT      VARCHAR(38),
    CLI_LIEU_DIT_FACT  VARCHAR(38),
    CLI_BP_FACT        VARCHAR(15),
    CLI_CP_FACT        VARCHAR(10),
    CLI_VILLE_FACT     VARCHAR(54),
    CLI_PAYS_FACT      VARCHAR(54),
    CONSTRAINT PK_FACTDEV PRIMARY KEY (DF_NUM, DF_TYPE)
);

/* Document lines. SERV_PERS 'T' marks a home-service line. */
CREATE TABLE LIGNE_DF (
    DF_NUM               VARCHAR(15) NOT NULL,
    DF_TYPE              VARCHAR(2) NOT NULL,
    DF_LIG               SMALLINT NOT NULL,
    ART_CODE             VARCHAR(15),
    ART_QTE              DOUBLE PRECISION,
    ART_PU               DOUBLE PRECISION,
    DF_MNT_LIG           DOUBLE PRECISION,
    DF_TYPE_TVA          CHAR(1),
    DF_REMISE            DOUBLE PRECISION,
    DF_TYPE_REMISE       CHAR(1),
    DF_SAUT_LG           CHAR(1),
    ART_DESIGNATION      BLOB SUB_TYPE TEXT,
    DF_NB_LIG            INTEGER,
    TYPE_ART             VARCHAR(8),
    CODE_EP              VARCHAR(15),
    MNT_EP               DOUBLE PRECISION,
    ART_DESIGNATION_TXT  BLOB SUB_TYPE TEXT,
    SERV_PERS            CHAR(1),
    MNT_A_ZERO           CHAR(1),
    UNITE                VARCHAR(7),
    TAR_ID               SMALLINT,
    ART_LIEN_WEB         VARCHAR(255),
    ART_LIBCOURT         VARCHAR(100),
    CODE_NATURE          VARCHAR(3),
    CODE_ACTIVITE        VARCHAR(7),
    CONSTRAINT PK_LIGNE_DF PRIMARY KEY (DF_NUM, DF_TYPE, DF_LIG)
);

/* Dated interventions behind an invoice line (DATE_PRESTA is the end). */
CREATE TABLE INTERVENTIONS (
    DF_NUM               VARCHAR(15) NOT NULL,
    DF_TYPE              VARCHAR(2) NOT NULL,
    ART_CODE             VARCHAR(15) NOT NULL,
    DF_LIG               SMALLINT NOT NULL,
    INT_CODE             VARCHAR(7) NOT NULL,
    CLI_CODE             VARCHAR(7),
    DATE_PRESTA          TIMESTAMP NOT NULL,
    UNIT_J_H             SMALLINT,
    INT_DUREE            DOUBLE PRECISION,
    DATE_PRESTA_DEBUT    TIMESTAMP,
    SP_FACTURATION_MENS  CHAR(1),
    CONSTRAINT PK_INTERVENTIONS PRIMARY KEY (DF_NUM, DF_TYPE, ART_CODE, DF_LIG, INT_CODE, DATE_PRESTA)
);

/* Staff. */
CREATE TABLE INTERVENANT (
    INT_CODE      VARCHAR(7) NOT NULL,
    INT_CIV       VARCHAR(5),
    INT_NOM       VARCHAR(54),
    INT_PRENOM    VARCHAR(26),
    INT_ADR1      VARCHAR(38),
    INT_ADR2      VARCHAR(38),
    INT_LIEU_DIT  VARCHAR(38),
    INT_BP        VARCHAR(15),
    INT_CP        VARCHAR(10),
    INT_VILLE     VARCHAR(54),
    INT_PAYS      VARCHAR(54),
    INT_TEL       VARCHAR(10),
    INT_PORTABLE  VARCHAR(10),
    INT_FAX       VARCHAR(10),
    INT_MAIL      VARCHAR(100),
    CONSTRAINT PK_INTERVENANT PRIMARY KEY (INT_CODE)
);

/* Articles and services; SAP_CODE_NATURE / SAP_CODE_ACTIVITE are the URSSAF codes. */
CREATE TABLE ARTICLES (
    ART_CODE             VARCHAR(15) NOT NULL,
    ART_DESIGNATION      BLOB SUB_TYPE TEXT,
    ART_PRIX_ACHAT       DOUBLE PRECISION,
    DF_TYPE_TVA          CHAR(1),
    TYPE_ART             VARCHAR(8),
    DF_NB_LIG            INTEGER,
    ECO_PART             VARCHAR(15),
    ART_LIBCOURT         VARCHAR(100),
    FOU_CODE             VARCHAR(7),
    ART_REF_FOURNISSEUR  VARCHAR(100),
    ART_STOCK            DOUBLE PRECISION,
    ART_STOCK_LIMITE     DOUBLE PRECISION,
    ART_GESTION_STOCK    CHAR(1),
    SERV_PERS            CHAR(1),
    INT_CODE             VARCHAR(7) NOT NULL,
    UNIT_J_H             SMALLINT,
    ART_FACTURABLE       CHAR(1),
    UNITE                VARCHAR(7),
    ART_ALERTE_STOCK     CHAR(1),
    ACTIF                CHAR(1),
    ART_CHEM_IMAGE       CHAR(255),
    ART_LIEN_WEB         VARCHAR(255),
    FAMILLE              VARCHAR(7),
    SOUS_FAMILLE         VARCHAR(7),
    SAP_CODE_NATURE      VARCHAR(3),
    SAP_CODE_ACTIVITE    VARCHAR(7),
    SAP_API_TIERS        CHAR(1),
    NB_HEURES_FORFAIT    DOUBLE PRECISION,
    SP_DESCRIPTION_SAP   CHAR(1),
    CONSTRAINT PK_ARTICLES PRIMARY KEY (ART_CODE)
);

/* Article tariffs (only the columns read here). */
CREATE TABLE ART_TARIF (
    ART_CODE           VARCHAR(15),
    ART_MARGE_BRUT     DOUBLE PRECISION,
    ART_PRIX_BRUT      DOUBLE PRECISION,
    ART_PRIX_VENTE     DOUBLE PRECISION,
    ART_TAR_DEFAUT     CHAR(1),
    ART_TAR_ID         INTEGER,
    ART_TAR_LIB        VARCHAR(60),
    MNT_CHARGES        DOUBLE PRECISION,
    MNT_A_ZERO         CHAR(1),
    PRIX_REVIENT       DOUBLE PRECISION,
    ART_PRIX_FORFAIT   DOUBLE PRECISION,
    APPLIQUER_FORFAIT  CHAR(1)
);

/* Deposit invoices, attached to an invoice by DF_FACT_ASS. */
CREATE TABLE FACTACT (
    DF_NUM             VARCHAR(15) NOT NULL,
    DF_FACT_ASS        VARCHAR(15),
    CLI_CODE           VARCHAR(7),
    BANQUE             VARCHAR(30),
    DF_MODE_PAIEMENT   VARCHAR(20),
    DF_MONTANT         DOUBLE PRECISION,
    DF_DATE_ACT        TIMESTAMP,
    RECETTE_ID         INTEGER,
    DF_REGLEE          CHAR(1),
    DF_DATE_REGLEE     TIMESTAMP,
    DF_VALIDE          CHAR(1),
    DF_ANNULEE         VARCHAR(1),
    DF_AC_AV_ASS       VARCHAR(15),
    DESCRIPTION        VARCHAR(255),
    TYPE_ART           VARCHAR(8),
    NUM_BDC_CLIENT     VARCHAR(30),
    CIVILITE           SMALLINT,
    ID_EXERCICE        SMALLINT,
    CREATION           CHAR(1),
    CLI_ADR1           VARCHAR(38),
    CLI_ADR2           VARCHAR(38),
    CLI_LIEU_DIT       VARCHAR(38),
    CLI_BP             VARCHAR(15),
    CLI_CP             VARCHAR(10),
    CLI_VILLE          VARCHAR(54),
    CLI_PAYS           VARCHAR(54),
    CLI_ADR_FACT       SMALLINT,
    CLI_ADR1_FACT      VARCHAR(38),
    CLI_ADR2_FACT      VARCHAR(38),
    CLI_LIEU_DIT_FACT  VARCHAR(38),
    CLI_BP_FACT        VARCHAR(15),
    CLI_CP_FACT        VARCHAR(10),
    CLI_VILLE_FACT     VARCHAR(54),
    CLI_PAYS_FACT      VARCHAR(54),
    CONSTRAINT PK_FACTACT PRIMARY KEY (DF_NUM)
);

/* Deposits for which a deposit credit note was issued. */
CREATE TABLE CLI_AVOIR (
    DF_NUM  VARCHAR(15) NOT NULL
);

/* Supplier orders (only their numbers are read here). */
CREATE TABLE FOU_BDC (
    DF_NUM  VARCHAR(15) NOT NULL
);

/* Financial years: a date belongs to the year with DT_DEB_EX <= date <= DT_FIN_EX. */
CREATE TABLE EXERCICES (
    ID          INTEGER NOT NULL,
    DT_DEB_EX   TIMESTAMP,
    DT_FIN_EX   TIMESTAMP,
    EX_CLOTURE  CHAR(1),
    EX_DEFAULT  CHAR(1),
    PER_CALC    CHAR(1),
    CONSTRAINT PK_EXERCICES PRIMARY KEY (ID)
);

/* Numbering prefixes; the first row is used. AAAA and MM are replaced by the year and month. */
CREATE TABLE PREFIXE (
    PREF_CLI          VARCHAR(5),
    PREF_DEV          VARCHAR(10),
    PREF_FACT         VARCHAR(10),
    ENTETE_FACT_LIG1  VARCHAR(50),
    ENTETE_FACT_LIG2  VARCHAR(50),
    ENTETE_FACT_LIG3  VARCHAR(50),
    TVA_NON_APPLI     CHAR(1),
    ID                INTEGER NOT NULL,
    DF_DUR_VAL_DEV    INTEGER,
    PIED_FACT         BLOB SUB_TYPE TEXT,
    PIED_DEVIS        BLOB SUB_TYPE TEXT,
    PREF_FACT_D       VARCHAR(10),
    PREF_FACT_AV      VARCHAR(10),
    PREF_FACT_AA      VARCHAR(10),
    PREF_BDC          VARCHAR(10),
    PREF_BDC_FOU      VARCHAR(10),
    DF_DUR_VAL_BDC    SMALLINT,
    PIED_BDC          BLOB SUB_TYPE TEXT,
    DOC_HEIGHT_FACT   SMALLINT,
    DOC_HEIGHT_DEVIS  SMALLINT,
    DOC_HEIGHT_BDC    SMALLINT,
    LIBELLE_DEVIS     VARCHAR(40),
    LIBELLE_BC        VARCHAR(40),
    LIBELLE_CF        VARCHAR(40),
    PREF_CONTRAT      VARCHAR(10),
    CONSTRAINT PK_PREFIXE PRIMARY KEY (ID)
);

/* French postal codes. */
CREATE TABLE CODE_POSTAUX (
    CODE_POSTAL  VARCHAR(10) NOT NULL,
    VILLE        VARCHAR(50) NOT NULL,
    CODE_INSEE   VARCHAR(5),
    CONSTRAINT PK_CODE_POSTAUX PRIMARY KEY (CODE_POSTAL, VILLE)
);

/* Planning appointments; RECURRENCY holds an RRULE text, possibly followed by #EXDATES:. */
CREATE TABLE PLANNING (
    KEY_FIELD   VARCHAR(50) NOT NULL,
    STARTTIME   TIMESTAMP NOT NULL,
    ENDTIME     TIMESTAMP NOT NULL,
    ART_CODE    VARCHAR(15),
    ART_TARIF   DOUBLE PRECISION,
    INT_CODE    VARCHAR(7),
    CLI_CODE    VARCHAR(7),
    SUBJECT     VARCHAR(200),
    NOTES       VARCHAR(200),
    RECURRENCY  VARCHAR(200),
    CONSTRAINT PK_PLANNING PRIMARY KEY (KEY_FIELD)
);


/* ---- Tables of the home-service add-on ---- */

/* Home-service settings of the provider, with the URSSAF API credentials: one row. */
CREATE TABLE SERV_PERS (
    ID                   SMALLINT NOT NULL,
    SERV_PERS            CHAR(1),
    SP_AGR_SIMPLE        CHAR(1),
    SP_NUM_AGR_SIMPLE    VARCHAR(35),
    SP_DATE_AGR_SIMPLE   TIMESTAMP,
    SP_AGR_QUALITE       CHAR(1),
    SP_NUM_AGR_QUALITE   VARCHAR(35),
    SP_DATE_AGR_QUALITE  TIMESTAMP,
    SP_INTERVENANT       VARCHAR(7) NOT NULL,
    SP_ATTESTATION       CHAR(1),
    CLIENT_ID            VARCHAR(36),
    CLIENT_SECRET        VARCHAR(36),
    SP_CONNEXION_URSSAF  CHAR(1),
    CONSTRAINT PK_SERV_PERS PRIMARY KEY (ID)
);

/* URSSAF registration data of a client; ID_CLIENT_URSSAF stays empty until URSSAF accepts it. */
CREATE TABLE CLI_SAP (
    CLI_CODE                 VARCHAR(7) NOT NULL,
    ID_CLIENT_URSSAF         VARCHAR(50),
    CIVILITE                 SMALLINT NOT NULL,
    NOMNAISSANCE             VARCHAR(80) NOT NULL,
    NOMUSAGE                 VARCHAR(80),
    PRENOMS                  VARCHAR(80) NOT NULL,
    DATENAISSANCE            TIMESTAMP NOT NULL,
    CODEPAYSNAISSANCE        VARCHAR(5) NOT NULL,
    DEPARTEMENTNAISSANCE     VARCHAR(3),
    CODECOMMUNENAISSANCE     VARCHAR(3),
    LIBELLECOMMUNENAISSANCE  VARCHAR(50),
    TELEPHONEPORTABLE        VARCHAR(12) NOT NULL,
    ADRESSEMAIL              VARCHAR(100) NOT NULL,
    NUMEROVOIE               VARCHAR(20),
    LETTREVOIE               VARCHAR(1),
    CODETYPEVOIE             VARCHAR(4),
    LIBELLEVOIE              VARCHAR(28),
    COMPLEMENT               VARCHAR(38),
    LIEUDIT                  VARCHAR(38),
    LIBELLECOMMUNE           VARCHAR(50) NOT NULL,
    CODECOMMUNE              VARCHAR(5) NOT NULL,
    CODEPOSTAL               VARCHAR(5) NOT NULL,
    CODEPAYS                 VARCHAR(5),
    ACTIF                    CHAR(1),
    LIBPAYSNAISSANCE         VARCHAR(50),
    FORCER_CP                CHAR(1),
    CONSTRAINT PK_CLI_SAP PRIMARY KEY (CLI_CODE)
);

/* One row per registration exchange; ID from ID_SAP_INSCLI_RETOUR. */
CREATE TABLE SAP_INSCLI_RETOUR (
    CLI_CODE              VARCHAR(7) NOT NULL,
    ID                    SMALLINT NOT NULL,
    ORDER_ID              SMALLINT NOT NULL,
    DATE_DDE_INSCRIPTION  TIMESTAMP,
    DATA_SEND             VARCHAR(1000),
    STATUT_RETOUR         SMALLINT,
    CODE_MESSAGE_ERREUR   VARCHAR(20),
    MESSAGE_ERREUR        VARCHAR(255),
    DESCRIPTION           VARCHAR(255),
    STATUT_RETOUR_LIB     VARCHAR(50),
    CONSTRAINT PK_SAP_INSCLI_RETOUR PRIMARY KEY (CLI_CODE, ID, ORDER_ID)
);

/* One row per invoice of a payment request; ID from ID_SAP_DDE_PAIEMENT, ORDER_ID from 1. */
CREATE TABLE SAP_DDE_PAIEMENT (
    ID                    INTEGER NOT NULL,
    ORDER_ID              SMALLINT NOT NULL,
    IDTIERSFACTURATION    VARCHAR(64) NOT NULL,
    IDCLIENT              VARCHAR(100) NOT NULL,
    CLI_CODE              VARCHAR(7),
    DATENAISSANCECLIENT   TIMESTAMP NOT NULL,
    NUMFACTURECLIENT      VARCHAR(15) NOT NULL,
    DATEFACTURE           TIMESTAMP NOT NULL,
    DATEDEBUTEMPLOI       TIMESTAMP NOT NULL,
    DATEFINEMPLOI         TIMESTAMP NOT NULL,
    MNTACOMPTE            DOUBLE PRECISION,
    DATEVERSEMENTACOMPTE  TIMESTAMP,
    MNTFACTURETTC         DOUBLE PRECISION NOT NULL,
    MNTFACTUREHT          DOUBLE PRECISION NOT NULL,
    DATE_ENVOI_DEMANDE    TIMESTAMP,
    IDDEMANDEPAIEMENT     VARCHAR(50),
    NOMNAISSANCE          VARCHAR(80),
    PRENOMS               VARCHAR(80),
    STATUTDEMANDE         INTEGER,
    LIBSTATUTDEMANDE      VARCHAR(30),
    CODEREJET             VARCHAR(30),
    LIBELLEREJET          VARCHAR(200),
    MNTVIREMENT           DOUBLE PRECISION,
    DATEVIREMENT          TIMESTAMP,
    DATEMISEAJOUR         TIMESTAMP,
    CONSTRAINT PK_SAP_DDE_PAIEMENT PRIMARY KEY (ID, ORDER_ID)
);

/* One row per invoice line of a payment request. */
CREATE TABLE SAP_DDE_PAIEMENT_DETAIL_2 (
    ID                INTEGER NOT NULL,
    ORDER_ID          INTEGER NOT NULL,
    ORDER_ID_DETAIL   INTEGER NOT NULL,
    CODE_ACTIVITE     VARCHAR(6) NOT NULL,
    CODE_NATURE       VARCHAR(5),
    QUANTITE          DOUBLE PRECISION NOT NULL,
    UNITE             VARCHAR(7) NOT NULL,
    MNTUNITAIRETTC    DOUBLE PRECISION NOT NULL,
    MNTPRESTATIONTTC  DOUBLE PRECISION NOT NULL,
    MNTPRESTATIONHT   DOUBLE PRECISION NOT NULL,
    MNTPRESTATIONTVA  DOUBLE PRECISION NOT NULL,
    COMPLEMENT1       VARCHAR(50),
    COMPLEMENT2       VARCHAR(50),
    CONSTRAINT PK_SAP_DDE_PAIEMENT_DETAIL_2 PRIMARY KEY (ID, ORDER_ID, ORDER_ID_DETAIL)
);

/* One row per answer element of a submission; IDCLIENT holds the client code. Insert-only, no key. */
CREATE TABLE SAP_DDE_PAIEMENT_RETOUR (
    ID                   INTEGER NOT NULL,
    IDCLIENT             VARCHAR(7) NOT NULL,
    IDDEMANDEDEPAIEMENT  VARCHAR(36),
    NUMFACTURETIERS      VARCHAR(15) NOT NULL,
    STATUT               VARCHAR(3),
    ERRCODE              VARCHAR(50),
    ERRMESSAGE           VARCHAR(150),
    ERRDESCRIPTION       VARCHAR(250),
    DATASEND             VARCHAR(1000),
    STATUT_RETOUR        SMALLINT,
    STATUT_RETOUR_LIB    VARCHAR(50),
    DATE_RETOUR          TIMESTAMP
);


/* ---- Reference lists of the home-service add-on ---- */

/* French communes (INSEE code) for birth places; the user may add some. */
CREATE TABLE SAP_COMMUNE (
    CODE              VARCHAR(5) NOT NULL,
    LIBELLE_COMMUNE   VARCHAR(64) NOT NULL,
    CODE_COMMUNE      VARCHAR(3),
    CODE_DEPARTEMENT  VARCHAR(3),
    CODE_POSTAL       VARCHAR(50),
    REFERENTIEL       CHAR(1),
    CONSTRAINT PK_SAP_COMMUNE PRIMARY KEY (CODE, LIBELLE_COMMUNE)
);

/* Countries with their INSEE code. */
CREATE TABLE SAP_PAYS_INSEE (
    COG             VARCHAR(5) NOT NULL,
    LIB_COG         VARCHAR(50) NOT NULL,
    SAISIE_COMMUNE  CHAR(1),
    CONSTRAINT PK_SAP_PAYS_INSEE PRIMARY KEY (COG)
);

/* Birth countries in display order. */
CREATE TABLE SAP_REF_PAYS_NAISS (
    CODE_INSEE       VARCHAR(5) NOT NULL,
    LIBELLE          VARCHAR(30) NOT NULL,
    CODE_INTERNE     VARCHAR(6),
    ORDRE_AFFICHAGE  SMALLINT,
    CONSTRAINT PK_SAP_REF_PAYS_NAISS PRIMARY KEY (CODE_INSEE, LIBELLE)
);

/* Street-type codes. */
CREATE TABLE SAP_REF_CODE_VOIES (
    CODE     VARCHAR(3) NOT NULL,
    LIBELLE  VARCHAR(30),
    CONSTRAINT PK_SAP_REF_CODE_VOIES PRIMARY KEY (CODE)
);

/* Street-number suffix letters. */
CREATE TABLE SAP_LETTRE_VOIE (
    CODE     CHAR(1) NOT NULL,
    LIBELLE  VARCHAR(20),
    CONSTRAINT PK_SAP_LETTRE_VOIE PRIMARY KEY (CODE)
);

/* Statuses of a payment request. */
CREATE TABLE SAP_REF_STATUT_DDE_PAIEMENT (
    CODE         INTEGER NOT NULL,
    STATUT       VARCHAR(30),
    DESCRIPTION  VARCHAR(250),
    CONSTRAINT PK_SAP_REF_STATUT_DDE_PAIEMENT PRIMARY KEY (CODE)
);

/* ---- Look-up indexes ---- */

/* One commune per INSEE code: a commune the user adds under a code already known is refused,
   whatever name it is given. */
CREATE UNIQUE INDEX UX_SAP_COMMUNE_CODE ON SAP_COMMUNE (CODE);
CREATE INDEX IX_CLI_ADR_CLI_CODE ON CLI_ADR (CLI_CODE);
CREATE INDEX IX_CIVILITES_CODE_CIV ON CIVILITES (CODE_CIV);
CREATE INDEX IX_FACTDEV_CLI_CODE ON FACTDEV (CLI_CODE);
CREATE INDEX IX_FACTDEV_DF_DATE ON FACTDEV (DF_DATE);
CREATE INDEX IX_ART_TARIF_ART_CODE ON ART_TARIF (ART_CODE);
CREATE INDEX IX_FACTACT_DF_FACT_ASS ON FACTACT (DF_FACT_ASS);
CREATE INDEX IX_CLI_AVOIR_DF_NUM ON CLI_AVOIR (DF_NUM);
CREATE INDEX IX_FOU_BDC_DF_NUM ON FOU_BDC (DF_NUM);
CREATE INDEX IX_SAP_DDE_PAIEMENT_IDDEMANDE ON SAP_DDE_PAIEMENT (IDDEMANDEPAIEMENT);
CREATE INDEX IX_SAP_DDE_PAIEMENT_NUMFACT ON SAP_DDE_PAIEMENT (NUMFACTURECLIENT);
/* The follow-up lists and the dashboard sums requests by invoice date, and counts them by status. */
CREATE INDEX IX_SAP_DDE_PAIEMENT_DATEFACT ON SAP_DDE_PAIEMENT (DATEFACTURE);
CREATE INDEX IX_SAP_DDE_PAIEMENT_STATUT ON SAP_DDE_PAIEMENT (STATUTDEMANDE);
/* The dashboard counts the requests sent in the month. */
CREATE INDEX IX_SAP_DDE_PAIEMENT_ENVOI ON SAP_DDE_PAIEMENT (DATE_ENVOI_DEMANDE);
CREATE INDEX IX_SAP_DP_RETOUR_CLIENT ON SAP_DDE_PAIEMENT_RETOUR (IDCLIENT, ID);
CREATE INDEX IX_SAP_DP_RETOUR_NUMFACT ON SAP_DDE_PAIEMENT_RETOUR (NUMFACTURETIERS);

/* ---- Number generators of the procedures ---- */

/* Payment request numbers (SAP_DDE_PAIEMENT.ID). */
CREATE SEQUENCE GEN_SAP_DDE_PAIEMENT;
/* Registration exchange numbers (SAP_INSCLI_RETOUR.ID). */
CREATE SEQUENCE GEN_SAP_INSCLI_RETOUR;
/* Submission answer numbers (SAP_DDE_PAIEMENT_RETOUR.ID). */
CREATE SEQUENCE GEN_SAP_DP_RETOUR;
