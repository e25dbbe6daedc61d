/* Build variables: the feature profile whose locale files are loaded and
   the suffix of the product name. */
window.VEXA3D_defaultLocaleProfile = 'brivo';
window.VEXA3D_buildName = 'brivo';
