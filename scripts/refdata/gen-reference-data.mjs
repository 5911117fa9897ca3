// Writes the reference data of the database as SQL: one INSERT per line, sorted, no timestamps,
// so that two runs on the same package versions give identical files.
// Usage: node gen-reference-data.mjs <node_modules folder> <db/reference folder>
import { readFileSync, writeFileSync, mkdirSync, readdirSync, unlinkSync } from 'node:fs';
import { join } from 'node:path';

const [modulesDir, outDir] = process.argv.slice(2);
if (!modulesDir || !outDir) {
  console.error('usage: gen-reference-data.mjs <node_modules> <db/reference>');
  process.exit(2);
}
const readJson = (...p) => JSON.parse(readFileSync(join(modulesDir, ...p), 'utf8'));

const EXPECTED = { '@etalab/decoupage-administratif': '6.0.0', 'codes-postaux': '4.1.2' };
for (const [name, version] of Object.entries(EXPECTED)) {
  const found = readJson(name, 'package.json').version;
  if (found !== version) throw new Error(`${name} ${found} installed, ${version} expected`);
}

// Characters Windows-1252 can hold: ASCII, Latin-1 from 0xA0, and the 27 extra glyphs of 0x80-0x9F.
const CP1252_EXTRA = '€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ';
const fitsCp1252 = (s) =>
  [...s].every((c) => {
    const u = c.codePointAt(0);
    return (u >= 0x20 && u <= 0x7e) || (u >= 0xa0 && u <= 0xff) || CP1252_EXTRA.includes(c);
  });

// Place names are stored in capitals without accents: the lookups compare them with what the user
// types in capitals (L'HAY-LES-ROSES), and Firebird's UPPER leaves accented letters alone under
// the default WIN1252 collation.
const LIGATURES = { Œ: 'OE', œ: 'OE', Æ: 'AE', æ: 'AE', ß: 'SS', '’': "'", 'ʼ': "'" };
function placeName(s) {
  const out = s
    .replace(/[ŒœÆæßʼ’]/g, (c) => LIGATURES[c] ?? c)
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toUpperCase()
    .replace(/\s+/g, ' ')
    .trim();
  if (!/^[\x20-\x7e]*$/.test(out)) throw new Error(`unexpected character in ${JSON.stringify(s)}`);
  return out;
}

const truncated = [];
function sized(value, size, what) {
  if (value.length <= size) return value;
  truncated.push(`${what}: "${value}" cut to ${size}`);
  return value.slice(0, size);
}
function checked(value, size, what) {
  if (value.length > size) throw new Error(`${what}: "${value}" longer than ${size}`);
  return value;
}

const sqlValue = (v) => {
  if (v === null || v === undefined) return 'NULL';
  if (typeof v === 'number') return String(v);
  if (!fitsCp1252(v)) throw new Error(`not representable in Windows-1252: ${JSON.stringify(v)}`);
  return `'${v.replace(/'/g, "''")}'`;
};
const insert = (table, columns, row) =>
  `INSERT INTO ${table} (${columns.join(', ')}) VALUES (${row.map(sqlValue).join(', ')});`;

function uniqueBy(rows, keyOf, what) {
  const seen = new Set();
  for (const r of rows) {
    const k = keyOf(r);
    if (seen.has(k)) throw new Error(`${what}: duplicate key ${k}`);
    seen.add(k);
  }
}

function writeSql(folder, file, table, columns, rows) {
  const lines = rows.map((r) => insert(table, columns, r) + '\n').join('');
  writeFileSync(join(outDir, folder, file), lines, 'utf8');
  console.log(`${folder}/${file}: ${rows.length} lines`);
}
for (const folder of ['common', 'full', 'small']) {
  mkdirSync(join(outDir, folder), { recursive: true });
  for (const f of readdirSync(join(outDir, folder))) if (f.endsWith('.sql')) unlinkSync(join(outDir, folder, f));
}
const byText = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// ---------------------------------------------------------------- countries (hand-kept source)
const countries = readFileSync(join(outDir, 'sources', 'pays-insee.csv'), 'utf8')
  .split('\n')
  .filter((l) => l.trim() && !l.startsWith('#'))
  .map((l) => {
    const [cog, iso2, nom, court] = l.split(';');
    if (!/^99\d{3}$/.test(cog)) throw new Error(`bad COG ${cog}`);
    const libCog = checked(placeName(nom), 50, `LIB_COG ${cog}`);
    const libelle = checked(court ? placeName(court) : libCog, 30, `LIBELLE ${cog} (give a short name)`);
    return { cog, iso2: iso2 || null, libCog, libelle };
  })
  .sort((a, b) => byText(a.cog, b.cog));
uniqueBy(countries, (c) => c.cog, 'SAP_PAYS_INSEE');
if (!countries.some((c) => c.cog === '99100' && c.libCog === 'FRANCE')) throw new Error('FRANCE 99100 missing');

writeSql('common', '10_sap_pays_insee.sql', 'SAP_PAYS_INSEE', ['COG', 'LIB_COG', 'SAISIE_COMMUNE'],
  countries.map((c) => [c.cog, c.libCog, c.cog === '99100' ? 'T' : 'F']));

// France first, then the others by name.
const displayed = [...countries].sort((a, b) =>
  a.cog === '99100' ? -1 : b.cog === '99100' ? 1 : byText(a.libelle, b.libelle) || byText(a.cog, b.cog));
writeSql('common', '20_sap_ref_pays_naiss.sql', 'SAP_REF_PAYS_NAISS',
  ['CODE_INSEE', 'LIBELLE', 'CODE_INTERNE', 'ORDRE_AFFICHAGE'],
  displayed.map((c, i) => [c.cog, c.libelle, c.iso2, i + 1]));

// ---------------------------------------------------------------- small hand-made tables
// Street-type codes accepted by the URSSAF API (codeTypeVoie).
const streetTypes = [
  ['ALL', 'Allée'], ['AV', 'Avenue'], ['BD', 'Boulevard'], ['C', 'Cours'], ['CHE', 'Chemin'],
  ['CHS', 'Chaussée'], ['CI', 'Cité'], ['CL', 'Clos'], ['FG', 'Faubourg'], ['HAM', 'Hameau'],
  ['IMP', 'Impasse'], ['LD', 'Lieu-dit'], ['LOT', 'Lotissement'], ['MTE', 'Montée'],
  ['PAS', 'Passage'], ['PL', 'Place'], ['Q', 'Quai'], ['QU', 'Quartier'], ['R', 'Rue'],
  ['RES', 'Résidence'], ['RTE', 'Route'], ['RUL', 'Ruelle'], ['SEN', 'Sentier'], ['SQ', 'Square'],
  ['VO', 'Voie'],
].sort((a, b) => byText(a[0], b[0]));
writeSql('common', '30_sap_ref_code_voies.sql', 'SAP_REF_CODE_VOIES', ['CODE', 'LIBELLE'],
  streetTypes.map(([c, l]) => [checked(c, 3, 'street type'), checked(l, 30, 'street type')]));

// lettreVoie of the URSSAF API.
const letters = [['B', 'Bis'], ['C', 'Quinquies'], ['Q', 'Quater'], ['T', 'Ter']];
writeSql('common', '40_sap_lettre_voie.sql', 'SAP_LETTRE_VOIE', ['CODE', 'LIBELLE'], letters);

// Payment request statuses as URSSAF reports them (statut.code / statut.libelle).
const statuses = [
  [10, 'Intégrée', "Demande de paiement reçue et contrôlée par l'URSSAF."],
  [20, 'En attente de validation', 'Le particulier dispose de 48 heures pour valider ou contester la demande.'],
  [30, 'Validée', 'Demande validée par le particulier, ou automatiquement au bout de 48 heures.'],
  [40, 'Refusée', 'Demande contestée par le particulier. Statut définitif.'],
  [50, 'Prélevée', 'La part restant à la charge du particulier est en cours de prélèvement.'],
  [60, 'En refus de prélèvement', 'Le prélèvement de la part du particulier a été refusé.'],
  [70, 'Payée', 'Le virement au prestataire a été émis.'],
  [110, 'Annulée', 'Demande annulée. Statut définitif.'],
  [111, 'Annulée après impayé', 'Demande annulée à la suite d’un impayé du particulier. Statut définitif.'],
  [112, 'Annulée après recouvrement', 'Demande annulée après recouvrement des sommes dues. Statut définitif.'],
  [120, 'Recouvrée', 'Les sommes impayées par le particulier ont été recouvrées.'],
];
writeSql('common', '50_sap_ref_statut_dde_paiement.sql', 'SAP_REF_STATUT_DDE_PAIEMENT',
  ['CODE', 'STATUT', 'DESCRIPTION'],
  statuses.map(([c, s, d]) => [c, checked(s, 30, 'status'), checked(d, 250, 'status description')]));

// ---------------------------------------------------------------- communes and postal codes
const allCommunes = readJson('@etalab/decoupage-administratif', 'data', 'communes.json');
const communes = allCommunes.filter((c) => c.type === 'commune-actuelle' || c.type === 'arrondissement-municipal');
const byCode = new Map(communes.map((c) => [c.code, c]));
if (byCode.size !== communes.length) throw new Error('duplicate INSEE code among current communes');
// Paris, Lyon and Marseille: addresses and births are coded by municipal arrondissement.
const withArrondissements = new Set(communes.filter((c) => c.type === 'arrondissement-municipal').map((c) => c.commune));

// Postal code / commune pairs: the La Poste codes carried by the commune list, completed by the
// codes-postaux base (older, but it knows some secondary codes the other lacks).
const pairs = new Map(); // "cp|insee"
const addPair = (cp, insee) => {
  if (!/^\d{5}$/.test(cp)) throw new Error(`bad postal code ${cp} for ${insee}`);
  if (byCode.has(insee) && !withArrondissements.has(insee)) pairs.set(`${cp}|${insee}`, { cp, insee });
};
for (const c of communes) for (const cp of c.codesPostaux ?? []) addPair(cp, c.code);
let staleCodesPostaux = 0;
for (const e of readJson('codes-postaux', 'codes-postaux.json')) {
  if (!byCode.has(e.codeCommune)) staleCodesPostaux++;
  addPair(e.codePostal, e.codeCommune);
}

const postalCodesOf = new Map();
for (const { cp, insee } of pairs.values()) {
  if (!postalCodesOf.has(insee)) postalCodesOf.set(insee, new Set());
  postalCodesOf.get(insee).add(cp);
}
for (const code of withArrondissements) postalCodesOf.set(code, new Set(byCode.get(code).codesPostaux ?? []));

// CODE_POSTAL holds the commune's codes separated by blanks, as many whole codes as fit.
let cutPostalLists = 0;
function postalList(code) {
  const list = [...(postalCodesOf.get(code) ?? [])].sort(byText);
  let text = '';
  for (const cp of list) {
    const next = text ? `${text} ${cp}` : cp;
    if (next.length > 50) { cutPostalLists++; break; }
    text = next;
  }
  return text || null;
}

function communeRow(c) {
  // Overseas INSEE codes (97x, 98x) carry a three-character département.
  const dep = /^9[78]/.test(c.code) ? c.code.slice(0, 3) : c.code.slice(0, 2);
  if (dep !== c.departement) throw new Error(`département of ${c.code}: ${dep} vs ${c.departement}`);
  const name = sized(placeName(c.nom), 64, `LIBELLE_COMMUNE ${c.code}`);
  return [checked(c.code, 5, 'CODE'), name, c.code.slice(-3), dep, postalList(c.code), 'T'];
}
const communeRows = communes.map(communeRow).sort((a, b) => byText(a[0], b[0]) || byText(a[1], b[1]));
uniqueBy(communeRows, (r) => `${r[0]}|${r[1]}`, 'SAP_COMMUNE');

// VILLE is the commune's name; an arrondissement's addresses carry the city's name (75001 PARIS).
// A (postal code, name) pair must be unique: where a Marseille code spans two arrondissements the
// one of the same number wins (13005 -> 13205), otherwise the smallest INSEE code (62760 THIEVRES).
const preference = ({ cp, insee }) => (byCode.get(insee).type === 'arrondissement-municipal' && cp.slice(-2) === insee.slice(-2) ? 0 : 1);
let homonymPairs = 0;
const postalRows = new Map();
for (const { cp, insee } of [...pairs.values()].sort((a, b) => preference(a) - preference(b) || byText(a.insee, b.insee))) {
  const c = byCode.get(insee);
  const ville = sized(placeName(c.type === 'arrondissement-municipal' ? byCode.get(c.commune).nom : c.nom), 50, `VILLE ${insee}`);
  const key = `${cp}|${ville}`;
  if (postalRows.has(key)) { homonymPairs++; continue; }
  postalRows.set(key, [cp, ville, insee]);
}
const postalRowList = [...postalRows.values()].sort((a, b) => byText(a[0], b[0]) || byText(a[1], b[1]));

const COMMUNE_COLUMNS = ['CODE', 'LIBELLE_COMMUNE', 'CODE_COMMUNE', 'CODE_DEPARTEMENT', 'CODE_POSTAL', 'REFERENTIEL'];
const POSTAL_COLUMNS = ['CODE_POSTAL', 'VILLE', 'CODE_INSEE'];
writeSql('full', '10_sap_commune.sql', 'SAP_COMMUNE', COMMUNE_COLUMNS, communeRows);
writeSql('full', '20_code_postaux.sql', 'CODE_POSTAUX', POSTAL_COLUMNS, postalRowList);

// Small set: a few whole départements (Paris and its inner ring, Corse-du-Sud), the arrondissements
// of Lyon and Marseille, and the communes the tests and the demo name.
const SMALL_DEPARTEMENTS = new Set(['75', '92', '93', '94', '2A']);
const SMALL_COMMUNES = ['75056', '69123', '13055', '33063', '44109', '59350', '31555', '67482', '35238',
  '34172', '06088', '94038', '95313', '2A004', '2B033', '78646', '94028', '94080'];
for (const code of SMALL_COMMUNES) if (!byCode.has(code)) throw new Error(`commune ${code} missing`);
const inSmall = (code) => {
  const c = byCode.get(code);
  return SMALL_DEPARTEMENTS.has(c.departement) || SMALL_COMMUNES.includes(code) ||
    (c.type === 'arrondissement-municipal' && SMALL_COMMUNES.includes(c.commune));
};
writeSql('small', '10_sap_commune.sql', 'SAP_COMMUNE', COMMUNE_COLUMNS, communeRows.filter((r) => inSmall(r[0])));
writeSql('small', '20_code_postaux.sql', 'CODE_POSTAUX', POSTAL_COLUMNS, postalRowList.filter((r) => inSmall(r[2])));

console.log(`codes-postaux entries of communes that no longer exist, left out: ${staleCodesPostaux}`);
console.log(`postal code lists cut to 50 characters: ${cutPostalLists}`);
console.log(`postal code / name pairs shared by two communes, one kept: ${homonymPairs}`);
for (const t of truncated) console.log(`truncated ${t}`);
